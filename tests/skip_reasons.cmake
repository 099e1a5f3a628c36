# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST, see CMakeLists.txt):
# prints every case that did not run with the reason it gave, which ctest's
# own summary leaves out. Reads the logs of the run that just ended in
# LOG_DIR (the build's Testing/Temporary); prints nothing when all ran.
#   cmake -DLOG_DIR=<build>/Testing/Temporary -P skip_reasons.cmake

if(NOT EXISTS "${LOG_DIR}/LastTestsDisabled.log")
  return()
endif()
file(STRINGS "${LOG_DIR}/LastTestsDisabled.log" not_run)
if(NOT not_run)
  return()
endif()
# ctest writes the log of the running tests under a temporary name and gives
# it its own name only after this script.
set(log "")
foreach(candidate LastTest.log.tmp LastTest.log)
  if(EXISTS "${LOG_DIR}/${candidate}")
    file(READ "${LOG_DIR}/${candidate}" log)
    break()
  endif()
endforeach()

# reason_of(NAME OUT): the reason that the case printed, on one line.
function(reason_of name out)
  set(reason "")
  string(FIND "${log}" "Testing: ${name}\n" at)
  if(at GREATER_EQUAL 0)
    string(SUBSTRING "${log}" ${at} -1 block)
    string(FIND "${block}" "<end of output>" end)
    if(end GREATER_EQUAL 0)
      string(SUBSTRING "${block}" 0 ${end} block)
    endif()
    string(FIND "${block}" "Output:\n" begin)
    if(begin GREATER_EQUAL 0)
      math(EXPR begin "${begin} + 8")
      string(SUBSTRING "${block}" ${begin} -1 output)
      # The rule of dashes that ctest puts above the output.
      string(REGEX REPLACE "^-+\n" "" output "${output}")
      string(FIND "${output}" ": Skipped\n" gtest)
      if(block MATCHES "\nCommand: \"\"\n")
        set(reason "disabled")
      elseif(gtest GREATER_EQUAL 0)
        # GoogleTest: the message between "file:line: Skipped" and the verdict.
        math(EXPR gtest "${gtest} + 10")
        string(SUBSTRING "${output}" ${gtest} -1 reason)
        string(FIND "${reason}" "[  SKIPPED ]" verdict)
        if(verdict GREATER_EQUAL 0)
          string(SUBSTRING "${reason}" 0 ${verdict} reason)
        endif()
      elseif(output MATCHES "(^|\n)(SKIP|[Ss]kipped): *([^\n]*)")
        # The scripts: one line "SKIP: why" before they exit with 77.
        set(reason "${CMAKE_MATCH_3}")
      else()
        string(REGEX REPLACE "\n+$" "" output "${output}")
        string(REGEX REPLACE ".*\n" "" reason "${output}")
      endif()
    endif()
  endif()
  string(REPLACE "\n" " " reason "${reason}")
  string(STRIP "${reason}" reason)
  if(reason STREQUAL "")
    set(reason "(it printed no reason)")
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

set(text "\nWhy they did not run:")
foreach(entry IN LISTS not_run)
  # Each entry is "<number>:<name>", as ctest numbers its tests.
  if(entry MATCHES "^([0-9]+):(.*)$")
    set(number "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    string(LENGTH "${number}" digits)
    # Three columns at least, as in ctest's own lists.
    while(digits LESS 3)
      string(PREPEND number " ")
      math(EXPR digits "${digits} + 1")
    endwhile()
    reason_of("${name}" reason)
    string(APPEND text "\n\t${number} - ${name}: ${reason}")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${text}")
