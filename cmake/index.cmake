add_library(platform_index
  platform/index_file.cc)
target_link_libraries(platform_index PUBLIC platform_core)
