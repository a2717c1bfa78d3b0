lexomat_test(index_tests LIBS platform_index SOURCES
  tests/support/temp_folder.cc
  tests/platform/index_file_test.cc)
