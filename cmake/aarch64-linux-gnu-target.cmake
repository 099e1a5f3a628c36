# Included at the end of project() by the ARM64 toolchain file.

# GoogleTest for the target; the host's libgtest is an x86-64 library.
include(${CMAKE_CURRENT_LIST_DIR}/googletest-for-target.cmake)

# emulated/quorrin runs the built binary under the emulator, for the tests
# and by hand; the host can exec it where it cannot exec the binary itself.
# The emulator is started through a link named like the program, so that its
# process shows the program's name as a native one does.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(launcher_dir ${CMAKE_BINARY_DIR}/emulated)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
  list(SUBLIST CMAKE_CROSSCOMPILING_EMULATOR 1 -1 emulator_arguments)
  file(MAKE_DIRECTORY ${launcher_dir}/emulator)
  file(CREATE_LINK ${emulator} ${launcher_dir}/emulator/quorrin SYMBOLIC)
  set(launch_words)
  foreach(word IN ITEMS ${launcher_dir}/emulator/quorrin LISTS emulator_arguments
               ITEMS $<TARGET_FILE:quorrin>)
    string(REPLACE "'" "'\\''" word "${word}")
    string(APPEND launch_words " '${word}'")
  endforeach()
  set(QUORRIN_EMULATED_BINARY ${launcher_dir}/quorrin)
  file(GENERATE OUTPUT ${QUORRIN_EMULATED_BINARY}
       CONTENT "#!/bin/sh\nexec${launch_words} \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
endif()
