add_library(platform_console
  platform/process.cc)
target_link_libraries(platform_console PUBLIC platform_core)
