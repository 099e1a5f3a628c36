# Cross build for 64-bit Windows with Debian's mingw-w64 compilers
# (packages g++-mingw-w64-x86-64 and, to run what is built, wine64):
#
#   cmake -S . -B build/windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The executables are linked statically, so quorrin.exe runs on a bare
# Windows without any DLL beside it. Tests run under Wine when it is installed.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORRIN_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model: its libstdc++ has std::thread and std::mutex, which
# the win32 model of GCC 12 lacks; winpthreads is linked in statically.
find_program(CMAKE_C_COMPILER NAMES ${QUORRIN_MINGW_TRIPLE}-gcc-posix ${QUORRIN_MINGW_TRIPLE}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${QUORRIN_MINGW_TRIPLE}-g++-posix ${QUORRIN_MINGW_TRIPLE}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${QUORRIN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORRIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test executables are Windows programs: run them through Wine, and list their
# cases when the tests run rather than at build time.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QUORRIN_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CACHE)
  if(QUORRIN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORRIN_WINE})
  endif()
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# GoogleTest for the target, built from the sources Debian's googletest
# package ships; the host's libgtest is a Linux library.
set(CMAKE_PROJECT_quorrin_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/googletest-for-target.cmake)
