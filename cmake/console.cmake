add_library(platform_console
  platform/key_decoder.cc
  platform/screen.cc
  platform/dialogue_console.cc
  platform/screen_console.cc
  platform/terminal_console.cc
  platform/plain_console.cc
  platform/process.cc)
target_link_libraries(platform_console PUBLIC platform_core)
