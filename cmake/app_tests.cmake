lexomat_test(app_tests LIBS app SOURCES
  tests/platform/folder_test.cc)
target_compile_definitions(app_tests PRIVATE LEXOMAT_BINARY="$<TARGET_FILE:lexomat>")
add_dependencies(app_tests lexomat)
