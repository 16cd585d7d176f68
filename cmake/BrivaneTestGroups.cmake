# Run by CTest (included from a test executable's include file) when the executable is newer
# than its list of CTest entries: asks the executable for its cases and writes one CTest
# entry per group of whole suites, each run as one process with a --gtest_filter.
#
# One process per case spent most of the suite's time starting processes (ASan, Qt); one
# process per executable would leave a core idle behind the longest one and run into the
# timeout. A group holds whole suites up to GROUP_SIZE cases, so a suite's name still picks
# its entry (ctest -R <Suite>), and GoogleTest's output names any failing case.
#
# Inputs: EXECUTABLE, WORKING_DIR, CTEST_FILE, GROUP_SIZE, TIMEOUT, PROPERTIES (a list of
# property/value pairs for every entry), NAME (the executable's target name).

execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT ${TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
endif()

# The listing: "Suite." lines (with "  # TypeParam = ..." after typed suites), then one
# indented line per case (with "  # GetParam() = ..." after parameterised ones).
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^[^ ].*\\.$")
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    list(APPEND suites "${suite}")
    set(cases_${suite} 0)
    set(names_${suite} "")
  elseif(NOT suite STREQUAL "" AND line MATCHES "^  +([^ ]+)$")
    # Cases GoogleTest would skip (DISABLED_ in the case or suite name) do not count.
    set(case "${CMAKE_MATCH_1}")
    if(NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
      list(APPEND names_${suite} "${suite}.${case}")
    endif()
  endif()
endforeach()

# Suites in the executable's own order, cut into groups of at most GROUP_SIZE cases.
set(content "")
set(group "")
set(group_cases 0)
set(index 0)
macro(_brivane_flush_group)
  if(NOT group STREQUAL "")
    math(EXPR index "${index} + 1")
    list(JOIN group "," names)
    string(LENGTH "${names}" length)
    if(length GREATER 120)
      list(GET group 0 first)
      list(GET group -1 last)
      set(names "${first}..${last}")
    endif()
    set(entry "${NAME}/${index} ${names}")
    if(NOT patterns STREQUAL "")
      list(JOIN patterns ":" filter)
    else()
      list(TRANSFORM group APPEND ".*")
      list(JOIN group ":" filter)
    endif()
    string(APPEND content
      "add_test([==[${entry}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${entry}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
      " ${PROPERTIES})\n")
    set(group "")
    set(patterns "")
    set(group_cases 0)
  endif()
endmacro()
set(patterns "")
foreach(suite IN LISTS suites)
  if(cases_${suite} EQUAL 0)
    continue()
  endif()
  if(cases_${suite} GREATER GROUP_SIZE)
    # A suite too large for one entry is cut into entries that name their cases.
    _brivane_flush_group()
    set(part 0)
    set(chunk "")
    foreach(case IN LISTS names_${suite})
      list(APPEND chunk "${case}")
      list(LENGTH chunk length)
      if(length EQUAL GROUP_SIZE)
        math(EXPR part "${part} + 1")
        set(group "${suite}[${part}]")
        set(patterns ${chunk})
        _brivane_flush_group()
        set(chunk "")
      endif()
    endforeach()
    if(NOT chunk STREQUAL "")
      math(EXPR part "${part} + 1")
      set(group "${suite}[${part}]")
      set(patterns ${chunk})
      _brivane_flush_group()
    endif()
    continue()
  endif()
  if(suite MATCHES "Races$")
    # Each case of a suite named so runs a race for hundreds of rounds: it takes an entry
    # of its own, so no entry nears the timeout.
    _brivane_flush_group()
    set(group "${suite}")
    _brivane_flush_group()
    continue()
  endif()
  math(EXPR after "${group_cases} + ${cases_${suite}}")
  if(NOT group STREQUAL "" AND after GREATER GROUP_SIZE)
    _brivane_flush_group()
    set(after ${cases_${suite}})
  endif()
  list(APPEND group "${suite}")
  set(group_cases ${after})
endforeach()
_brivane_flush_group()
file(WRITE "${CTEST_FILE}" "${content}")
