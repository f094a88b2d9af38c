# Review cache: save + load of a synthetic project next to CPython's json.load + json.dump.
add_executable(bench_review_cache ${CMAKE_CURRENT_SOURCE_DIR}/review_cache/main.cpp)
target_link_libraries(bench_review_cache PRIVATE lingwell_core)
lingwell_warnings(bench_review_cache)
