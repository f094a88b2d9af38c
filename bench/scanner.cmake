# bench_scanner: a full project scan next to CPython 3.8's ast.parse of the same files.
add_executable(bench_scanner ${CMAKE_CURRENT_LIST_DIR}/scanner/main.cpp)
target_link_libraries(bench_scanner PRIVATE lingwell_core)
lingwell_warnings(bench_scanner)
