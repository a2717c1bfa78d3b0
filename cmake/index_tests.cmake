lexomat_test(index_tests LIBS platform_index SOURCES
  tests/platform/index_file_test.cc)
