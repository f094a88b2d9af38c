# JSON reading and writing of a review-cache-sized document, timed against CPython's json.
add_executable(bench_json ${CMAKE_CURRENT_LIST_DIR}/json/main.cpp)
target_link_libraries(bench_json PRIVATE lingwell_text)
lingwell_warnings(bench_json)
