# Script run after a test binary links (cmake -P): lists its GoogleTest cases and writes the CTest
# file that runs them suite by suite, one process per suite (a suite of more than GROUP_SIZE
# cases in parts of at most GROUP_SIZE), so a sanitizer-instrumented Qt start is shared by the
# cases of a suite instead of paid once per case. The entries are named <binary>.<suite> and
# <binary>.<suite>.part<n>; the output of a failing one names the failing case, which
# `<binary> --gtest_filter=<suite>.<case>` runs alone.
#
# Variables: TEST_EXECUTABLE, TEST_PREFIX ("<binary>."), WORKING_DIR, GROUP_SIZE, CTEST_FILE.
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${listing_errors}")
endif()

# Only the names matter: the comments after them (type and value parameters) may hold any
# character, so they go before the text is split into a list.
string(REGEX REPLACE " +#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^  +(.+)$")
    if(suite STREQUAL "")
      continue()
    endif()
    list(APPEND cases_${suite_id} "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(LENGTH suites suite_id)
    list(APPEND suites "${suite}")
    set(cases_${suite_id} "")
  endif()
endforeach()

set(script "# Written by VeskGroupTests.cmake from ${TEST_EXECUTABLE} --gtest_list_tests\n")
set(index 0)
foreach(suite IN LISTS suites)
  set(cases ${cases_${index}})
  math(EXPR index "${index} + 1")
  list(LENGTH cases count)
  if(count EQUAL 0)
    continue()
  endif()
  if(count LESS_EQUAL GROUP_SIZE)
    set(names "${TEST_PREFIX}${suite}")
    set(filters "${suite}.*")
  else()
    set(names "")
    set(filters "")
    math(EXPR parts "(${count} + ${GROUP_SIZE} - 1) / ${GROUP_SIZE}")
    foreach(part RANGE 1 ${parts})
      math(EXPR first "(${part} - 1) * ${GROUP_SIZE}")
      list(SUBLIST cases ${first} ${GROUP_SIZE} chunk)
      list(TRANSFORM chunk PREPEND "${suite}.")
      list(JOIN chunk ":" filter)
      list(APPEND names "${TEST_PREFIX}${suite}.part${part}")
      list(APPEND filters "${filter}")
    endforeach()
  endif()
  foreach(name filter IN ZIP_LISTS names filters)
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==])\n")
  endforeach()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
