add_library(platform_index
  platform/index_file.cc
  platform/index_tree.cc
  platform/external_sort.cc)
target_link_libraries(platform_index PUBLIC platform_core)
