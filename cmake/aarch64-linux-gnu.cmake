# Cross build for ARM64 Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu) and, to run what is built, qemu-user:
#
#   cmake -S . -B build/arm64 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# ctest then runs every test executable under qemu-aarch64, which takes the
# target's shared libraries from the cross compiler's sysroot.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUORRIN_CROSS_TRIPLE aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${QUORRIN_CROSS_TRIPLE}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${QUORRIN_CROSS_TRIPLE}-g++)

set(QUORRIN_TARGET_SYSROOT /usr/${QUORRIN_CROSS_TRIPLE} CACHE PATH
    "Root of the target's libraries, for finding them and for the emulator")
set(CMAKE_FIND_ROOT_PATH ${QUORRIN_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The sysroot's loader also reads the host's /etc/ld.so.cache, which lists
# the host's own arm64 multiarch libraries where those are installed; a libc
# of another build beside the sysroot's loader hangs every forked child. The
# library path keeps loader and libraries from the one sysroot.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QUORRIN_QEMU NAMES qemu-aarch64 qemu-aarch64-static NO_CACHE)
  if(QUORRIN_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORRIN_QEMU} -L ${QUORRIN_TARGET_SYSROOT}
        -E LD_LIBRARY_PATH=${QUORRIN_TARGET_SYSROOT}/lib)
  endif()
endif()
# Test cases are listed when the tests run, so a build needs no emulator.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

set(CMAKE_PROJECT_quorrin_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu-target.cmake)
