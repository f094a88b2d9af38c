# bench_apply: writing the generated project of a large project folder, first and repeated.
add_executable(bench_apply ${CMAKE_CURRENT_SOURCE_DIR}/output/apply_bench.cpp)
target_link_libraries(bench_apply PRIVATE lingwell_output)
lingwell_warnings(bench_apply)
