lexomat_test(app_tests LIBS app SOURCES
  tests/support/tables.cc
  tests/platform/folder_test.cc
  tests/platform/runtime_test.cc
  tests/app/main_road_test.cc
  tests/app/splitting_test.cc
  tests/app/loading_test.cc
  tests/app/stopword_test.cc
  tests/app/errors_test.cc
  tests/app/terminal_test.cc
  tests/app/fault_checks.cc
  tests/app/corrupt_tables_test.cc
  tests/app/file_system_faults_test.cc
  tests/app/faults_test.cc
  tests/app/interrupts_test.cc)
target_compile_definitions(app_tests PRIVATE LEXOMAT_BINARY="$<TARGET_FILE:lexomat>")
add_dependencies(app_tests lexomat)
