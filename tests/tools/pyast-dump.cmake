# pyast-dump FILE...: the parser's tree of each file as one JSON line, or its failure.
add_executable(pyast-dump ${CMAKE_CURRENT_LIST_DIR}/pyast_dump/main.cpp)
target_link_libraries(pyast-dump PRIVATE lingwell_pyast)
lingwell_warnings(pyast-dump)
set_target_properties(pyast-dump PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/tools)
