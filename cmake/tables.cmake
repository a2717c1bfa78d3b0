add_library(platform_tables
  platform/xstring.cc
  platform/dbf_layout.cc
  platform/change_counts.cc
  platform/dbf_table.cc
  platform/structure.cc
  platform/sdf_text.cc)
target_link_libraries(platform_tables PUBLIC platform_core)
