# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, which
# std::thread and std::mutex need); the tests run under Wine. LINGWELL_WINDOWS_PREFIX names the
# prefix of cross-built libraries that scripts/windows-deps makes (scripts/build-windows passes
# it); without it only the units that need none of them build (tests/windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LINGWELL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LINGWELL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LINGWELL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LINGWELL_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${LINGWELL_MINGW_PREFIX})
# try_compile projects read this file again: hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LINGWELL_WINDOWS_PREFIX)
if(NOT LINGWELL_WINDOWS_PREFIX AND DEFINED ENV{LINGWELL_WINDOWS_PREFIX})
  set(LINGWELL_WINDOWS_PREFIX $ENV{LINGWELL_WINDOWS_PREFIX})
endif()
if(LINGWELL_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${LINGWELL_WINDOWS_PREFIX})
  # pkg-config must see the prefix's .pc files and never the build machine's.
  set(ENV{PKG_CONFIG_LIBDIR} ${LINGWELL_WINDOWS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(LINGWELL_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${LINGWELL_WINE})
