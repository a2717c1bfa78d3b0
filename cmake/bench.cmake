# Benchmarks print figures; they assert nothing about time.
add_executable(index_build_bench bench/index_build_bench.cc)
target_link_libraries(index_build_bench PRIVATE platform_index)
