# Cross-building Orvalis for 64-bit Windows with Debian's MinGW-w64 (the
# -posix compiler, whose std::thread works):
#
#   cmake -S . -B build/windows --toolchain cmake/mingw-w64-x86_64.cmake
#
# or the `windows` preset. The programs are linked with -static so that they
# import only Windows' own DLLs, and the tests run under Wine through
# tools/wine_run.sh (see tests/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVALIS_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVALIS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVALIS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVALIS_MINGW_PREFIX}-windres)
set(CMAKE_AR ${ORVALIS_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ORVALIS_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries come from the MinGW tree only; programs (cmake's own
# helpers, makensis) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVALIS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread linked in: nothing to ship beside the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
