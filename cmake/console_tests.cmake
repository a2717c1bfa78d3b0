lexomat_test(console_tests LIBS platform_console SOURCES
  tests/platform/console_test.cc)
