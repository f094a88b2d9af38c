# Every target of ours is built with the same warning set; call lingwell_warnings(target).
function(lingwell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 at -O3 (the Windows build's Release) reports an overlap that cannot happen in the
  # std::string code it inlines for "text" + string (GCC bug 105651).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
