# bench_catalogs: export and compile of a 20,000-message catalog next to GNU msgfmt on the same PO.
add_executable(bench_catalogs ${CMAKE_CURRENT_SOURCE_DIR}/catalogs/catalogs_bench.cpp)
target_link_libraries(bench_catalogs PRIVATE lingwell_catalogs)
lingwell_warnings(bench_catalogs)
