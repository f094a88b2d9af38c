# bench_pyast [DIR]: parse throughput over a corpus next to CPython 3.8's ast.parse, and memory.
add_executable(bench_pyast ${CMAKE_CURRENT_LIST_DIR}/pyast/main.cpp)
target_link_libraries(bench_pyast PRIVATE lingwell_pyast)
lingwell_warnings(bench_pyast)
