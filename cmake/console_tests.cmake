# The driver runs a short dialogue on the real consoles, for the tests through a
# pseudo-terminal and through a pipe.
add_executable(console_driver tests/platform/console_driver.cc)
target_link_libraries(console_driver PRIVATE platform_console)

lexomat_test(console_tests LIBS platform_console SOURCES
  tests/platform/key_decoder_test.cc
  tests/platform/screen_console_test.cc
  tests/platform/plain_console_test.cc
  tests/platform/terminal_console_test.cc)
target_compile_definitions(console_tests PRIVATE CONSOLE_DRIVER="$<TARGET_FILE:console_driver>")
add_dependencies(console_tests console_driver)
