lexomat_test(tables_tests LIBS platform_tables SOURCES
  tests/platform/xstring_test.cc
  tests/platform/dbf_layout_test.cc
  tests/platform/dbf_table_test.cc
  tests/platform/structure_test.cc
  tests/platform/sdf_text_test.cc
  tests/platform/dbfread_test.cc)
