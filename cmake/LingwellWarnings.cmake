# Every target of ours is built with the same warning set; call lingwell_warnings(target).
function(lingwell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
