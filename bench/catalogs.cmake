# catalogs-bench: export and compile of a 20,000-message catalog next to GNU msgfmt on the same PO.
add_executable(catalogs-bench ${CMAKE_CURRENT_SOURCE_DIR}/catalogs/catalogs_bench.cpp)
target_link_libraries(catalogs-bench PRIVATE lingwell_catalogs)
lingwell_warnings(catalogs-bench)
