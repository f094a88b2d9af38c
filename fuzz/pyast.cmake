# fuzz_pyast: libFuzzer target for the Python parser. The parser's sources are compiled into the
# target itself so they carry the sanitizers whatever the rest of the build uses.
file(GLOB LINGWELL_FUZZ_PYAST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/pyast/*.cpp)
add_executable(fuzz_pyast ${CMAKE_CURRENT_LIST_DIR}/pyast/fuzz_pyast.cpp ${LINGWELL_FUZZ_PYAST_SOURCES})
target_include_directories(fuzz_pyast PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(fuzz_pyast PRIVATE -fsanitize=fuzzer,address,undefined
                       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_link_options(fuzz_pyast PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_pyast PRIVATE ICU::uc ICU::i18n ICU::data)
