lexomat_test(tables_tests LIBS platform_tables SOURCES
  tests/platform/xstring_test.cc)
