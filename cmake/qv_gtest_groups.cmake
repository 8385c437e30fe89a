# Lists a GoogleTest program's tests after its build and writes the CTest file that runs them,
# one process per test suite rather than one per test. Run by gtest_discover_tests's POST_BUILD
# step in place of CMake's own lister (the same -D variables come in).
#
# A process of a large sanitized test program costs a third of a second before its first test
# and after its last (mapping and registering its globals, the leak checker's scan of them at
# exit); with one process per test that start-up was a fifth of the whole run. A suite's tests
# share a fixture and a subject, so they run together as the program runs them by hand.
# Kept one process per test: parameterised and typed suites (the corpus loops are sharded that
# way so their shards run side by side) and disabled tests (listed as not run, as before).
# A suite's process is named "<Suite>.*"; its output names the failing test.

cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  string(REPLACE "\n" "\n    " listing "    ${listing}")
  message(FATAL_ERROR "Error listing the tests of ${TEST_EXECUTABLE} (${result}):\n${listing}")
endif()

# Quotes a value for the written file.
function(qv_groups_quote out value)
  set(eq "=")
  while(value MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${value}]${eq}]" PARENT_SCOPE)
endfunction()

set(props "")
foreach(p IN LISTS TEST_PROPERTIES)
  qv_groups_quote(q "${p}")
  string(APPEND props " ${q}")
endforeach()
qv_groups_quote(exe "${TEST_EXECUTABLE}")
qv_groups_quote(wd "${TEST_WORKING_DIR}")
set(extra "")
foreach(a IN LISTS TEST_EXTRA_ARGS)
  qv_groups_quote(q "${a}")
  string(APPEND extra " ${q}")
endforeach()

set(script "")
set(names "")

# One test in a process of its own, as CMake's lister writes it.
macro(qv_groups_single suite test)
  set(full "${suite}.${test}")
  qv_groups_quote(qn "${full}")
  qv_groups_quote(qf "--gtest_filter=${full}")
  string(APPEND script "add_test(${qn} ${exe} ${qf} --gtest_also_run_disabled_tests${extra})\n")
  if(full MATCHES "(^|\\.)DISABLED_")
    string(APPEND script "set_tests_properties(${qn} PROPERTIES DISABLED TRUE)\n")
  endif()
  string(APPEND script "set_tests_properties(${qn} PROPERTIES WORKING_DIRECTORY ${wd} "
                       "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]${props})\n")
  list(APPEND names "${full}")
endmacro()

# The suite met so far: its name and its tests.
set(suite "")
set(tests "")
macro(qv_groups_flush)
  if(NOT suite STREQUAL "")
    set(plain "")
    foreach(t IN LISTS tests)
      if(suite MATCHES "/" OR t MATCHES "/" OR suite MATCHES "^DISABLED_" OR t MATCHES "^DISABLED_")
        qv_groups_single("${suite}" "${t}")
      else()
        list(APPEND plain "${t}")
      endif()
    endforeach()
    list(LENGTH plain n)
    if(n EQUAL 1)
      qv_groups_single("${suite}" "${plain}")
    elseif(n GREATER 1)
      # No skip expression here: one skipped test must not hide its suite-mates' results.
      # The cost puts the larger suites first when no timings from an earlier run exist.
      qv_groups_quote(qn "${suite}.*")
      qv_groups_quote(qf "--gtest_filter=${suite}.*")
      string(APPEND script "add_test(${qn} ${exe} ${qf}${extra})\n"
                           "set_tests_properties(${qn} PROPERTIES WORKING_DIRECTORY ${wd} "
                           "COST ${n}${props})\n")
      list(APPEND names "${suite}.*")
    endif()
  endif()
  set(suite "")
  set(tests "")
endmacro()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # "  # GetParam() = …" and "  # TypeParam = …" follow the names of parameterised tests.
  string(REGEX REPLACE " +#.*$" "" line "${line}")
  if(line MATCHES "^  ([^ ]+)$")
    if(NOT suite STREQUAL "")
      list(APPEND tests "${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "^([^ ]+)\\.$")
    set(next "${CMAKE_MATCH_1}")  # the flush's own matches overwrite CMAKE_MATCH_1
    qv_groups_flush()
    set(suite "${next}")
  endif()
endforeach()
qv_groups_flush()

string(APPEND script "set(${TEST_LIST} ")
foreach(n IN LISTS names)
  qv_groups_quote(q "${n}")
  string(APPEND script " ${q}")
endforeach()
string(APPEND script ")\n")
file(WRITE "${CTEST_FILE}" "${script}")
