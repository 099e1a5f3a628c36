# cmake -DTESTS_DIR=<tests folder> -P portable_sources.cmake
#
# A test source without a platform in its name is built on POSIX and on
# Windows alike, so it may include no system header of only one of them, nor
# a *_posix.h or *_windows.h helper. Run on one platform, this names such a
# file before the other platform's build breaks on it.

file(GLOB_RECURSE sources RELATIVE ${TESTS_DIR} ${TESTS_DIR}/*.cpp ${TESTS_DIR}/*.h)
list(FILTER sources EXCLUDE REGEX "_(posix|windows)(_test)?\\.(cpp|h)$")

set(platform_include
    "^[ \t]*#[ \t]*include[ \t]*(<(unistd|fcntl|dirent|termios|poll|signal|pwd|grp|spawn|langinfo|pty|dlfcn|sys/[a-z_]+|windows|winbase|io|direct|conio)\\.h>|\"[^\"]*_(posix|windows)\\.h\")")
set(found)
foreach(source IN LISTS sources)
  file(STRINGS ${TESTS_DIR}/${source} lines REGEX "${platform_include}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND found "  ${source}: ${line}")
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n" found)
  message(FATAL_ERROR "These test files are built on both platforms but include a header of one of them; "
                      "name the file *_posix_test.cpp or *_windows_test.cpp, or use the helpers of "
                      "support/temp_dir.h and support/run_binary.h:\n${found}")
endif()
list(LENGTH sources count)
message(STATUS "${count} portable test sources include no platform header")
