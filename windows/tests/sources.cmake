# The sources of the Windows test binary. tests/CMakeLists.txt includes this
# on Windows once it has globbed unit_sources and support_sources: the cases
# that run the binary as a child process and every case file that needs a
# POSIX system header stay out; the Windows backends' own cases and the
# Windows temporary directories come in.

set(quorrin_posix_include_regex
    "^#include (<(unistd|fcntl|dirent|termios|poll|signal|pwd|spawn|langinfo|pty|sys/[a-z_]+)\\.h>|\"support/run_binary\\.h\"|\"e2e/child_process\\.h\")")

set(quorrin_portable_sources)
foreach(source IN LISTS unit_sources)
  if(source MATCHES "/e2e/|_posix_test\\.cpp$")
    continue()
  endif()
  file(STRINGS ${source} posix_includes REGEX "${quorrin_posix_include_regex}")
  if(NOT posix_includes)
    list(APPEND quorrin_portable_sources ${source})
  endif()
endforeach()
# Read again at every configure, so a case file that starts to need POSIX
# drops out by itself.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${unit_sources})

file(GLOB quorrin_windows_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
set(unit_sources ${quorrin_portable_sources} ${quorrin_windows_sources})
list(FILTER support_sources EXCLUDE REGEX "/(run_binary|temp_dir)\\.cpp$")
