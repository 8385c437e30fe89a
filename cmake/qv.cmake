# Project-wide compile options and the one helper that declares a library.

set(QV_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Wdouble-promotion
    -Wimplicit-fallthrough -Wmissing-declarations -Wno-missing-field-initializers)
if(QV_WERROR)
  list(APPEND QV_WARNINGS -Werror)
endif()

add_library(qv_options INTERFACE)
target_compile_options(qv_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:${QV_WARNINGS}>)
target_compile_definitions(qv_options INTERFACE QV_CORPUS_DIR="${QV_CORPUS_DIR}")

# Unity batches: a library's or a test program's sources compiled a few at a time in one
# translation unit. Under the sanitizers most of a source's compile goes to the headers it
# shares with its neighbours and to the inline code they instantiate, which a batch pays once.
option(QV_UNITY_LIBS "Compile each library's sources in unity batches" ON)
option(QV_UNITY_TESTS "Compile each test program's sources in unity batches" ON)
set(QV_UNITY_BATCH 16 CACHE STRING "Sources in one unity batch")
# A target's own batch size: the target property QV_UNITY_BATCH, set where the target is declared,
# overrides QV_UNITY_BATCH.

# Options for test code alone, after the build's own. The sanitizer build compiles its tests at
# -Og: the test sources are half of the build's compile time and little of the tests' run time,
# and -Og spends far less on them than -O1 while every sanitizer check stays in.
set(QV_TEST_FLAGS "" CACHE STRING "Compile options added to test sources")

# Precompiled headers for the test programs that name some (TEST_PCH_HEADERS of qv_library): the test
# framework, the standard headers and the library's own headers that every test unit of a large
# program parses, parsed once into a header that all the program's units load. A test unit of the
# interface spent about 9 s of its 18 on those headers. A compile that loads a precompiled
# header is one ccache can't store, and the header's image differs in every checkout, so it
# pays only where nothing is cached: by default it is on when ccache is absent or switched off
# (CCACHE_DISABLE, as in a cold CI run).
if(CCACHE_PROGRAM AND NOT "$ENV{CCACHE_DISABLE}")
  set(qv_test_pch_default OFF)
else()
  set(qv_test_pch_default ON)
endif()
# CMake marks its precompiled header a system header, which would silence every warning in the
# project's own headers it holds: they keep the warnings they get without it.
set(CMAKE_PCH_PROLOGUE "")
option(QV_TEST_PCH "Precompile the headers that a large test program's units share" ${qv_test_pch_default})
set(QV_TEST_PCH_COMMON <algorithm> <chrono> <cmath> <filesystem> <fstream> <functional> <limits>
    <map> <memory> <optional> <set> <sstream> <string> <thread> <variant> <vector>
    <gmock/gmock.h> <gtest/gtest.h>
    quorvant_testkit/corpus.hpp quorvant_testkit/fixture.hpp quorvant_testkit/tool.hpp)

# qv_test_pch(name HEADERS h... TARGETS t... LIBS l... [INCLUDES d...]): the header is built once,
# by the object library <name> of one empty unit compiled as the test units are, and each target
# given loads it. All of them must compile with the same options as <name> does (the same
# libraries); a header that no longer fits a unit fails that unit's build (-Winvalid-pch under
# -Werror) instead of being skipped without a word.
function(qv_test_pch name)
  if(NOT QV_TEST_PCH)
    return()
  endif()
  cmake_parse_arguments(P "" "" "HEADERS;TARGETS;LIBS;INCLUDES" ${ARGN})
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The unit that builds the precompiled header its target's tests load.\n")
  endif()
  add_library(${name} OBJECT ${src})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_include_directories(${name} PRIVATE ${P_INCLUDES})
  if(QV_TEST_FLAGS)
    target_compile_options(${name} PRIVATE ${QV_TEST_FLAGS})
  endif()
  set(headers)
  foreach(h IN LISTS QV_TEST_PCH_COMMON P_HEADERS)
    if(h MATCHES "^<")
      list(APPEND headers ${h})
    else()
      list(APPEND headers "<${h}>")
    endif()
  endforeach()
  target_precompile_headers(${name} PRIVATE ${headers})
  foreach(t IN LISTS P_TARGETS)
    target_precompile_headers(${t} REUSE_FROM ${name})
  endforeach()
endfunction()

# $<LINK_LIBRARY:QV_AS_NEEDED,libs>: shared libraries a program records as needed only when it
# uses them, for a library whose heavy dependencies most programs that link it never call.
set(CMAKE_LINK_LIBRARY_USING_QV_AS_NEEDED "-Wl,--push-state,--as-needed" "<LINK_ITEM>" "-Wl,--pop-state")
set(CMAKE_LINK_LIBRARY_USING_QV_AS_NEEDED_SUPPORTED TRUE)

# Writes a generated source only when its text changed, so that a new configure rebuilds nothing.
function(qv_write_if_changed file content)
  set(old "")
  if(EXISTS ${file})
    file(READ ${file} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${file} "${content}")
  endif()
endfunction()

# qv_unity(target LIBS|TESTS): batches the target's sources when that kind is switched on. A
# source that can't share a batch is marked with the source property SKIP_UNITY_BUILD_INCLUSION.
#
# The batches are written here rather than by CMake's own UNITY_BUILD, which includes each source
# by its absolute path: a batch that names its sources relative to itself reads the same in every
# checkout, so a second worktree or a fresh clone in another folder finds it in ccache. The batches
# are made at the end of the target's folder, once every source property there is set.
function(qv_unity target kind)
  if(kind STREQUAL "TESTS" AND QV_TEST_FLAGS)
    target_compile_options(${target} PRIVATE ${QV_TEST_FLAGS})
  endif()
  if(QV_UNITY_${kind})
    cmake_language(EVAL CODE "cmake_language(DEFER CALL qv_unity_batches [[${target}]])")
  endif()
endfunction()

function(qv_unity_batches target)
  get_target_property(srcs ${target} SOURCES)
  if(NOT srcs)
    return()
  endif()
  get_target_property(srcdir ${target} SOURCE_DIR)
  get_target_property(bindir ${target} BINARY_DIR)
  set(dir ${bindir}/qv_unity/${target})
  set(kept)
  set(batched)
  foreach(src IN LISTS srcs)
    set(alone TRUE)
    if(src MATCHES "\\.(cpp|cc|cxx)$" AND NOT src MATCHES "^\\$<")
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${srcdir} NORMALIZE OUTPUT_VARIABLE abs)
      set(alone FALSE)
      # A source with options, definitions or include folders of its own compiles as itself.
      foreach(prop SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS
                   COMPILE_FLAGS INCLUDE_DIRECTORIES OBJECT_DEPENDS)
        get_source_file_property(value ${src} ${prop})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
    endif()
    if(alone)
      list(APPEND kept ${src})
    else()
      list(APPEND batched ${abs})
    endif()
  endforeach()

  get_target_property(batch ${target} QV_UNITY_BATCH)
  if(NOT batch)
    set(batch ${QV_UNITY_BATCH})
  elseif(batch GREATER QV_UNITY_BATCH)
    set_property(TARGET ${target} PROPERTY JOB_POOL_COMPILE qv_heavy_compile)
  endif()
  set(n 0)
  set(index 0)
  set(content "")
  list(LENGTH batched total)
  set(seen 0)
  foreach(abs IN LISTS batched)
    file(RELATIVE_PATH rel ${dir} ${abs})
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR n "${n} + 1")
    math(EXPR seen "${seen} + 1")
    if(n EQUAL batch OR seen EQUAL total)
      set(out ${dir}/batch_${index}.cpp)
      qv_write_if_changed(${out} "${content}")
      list(APPEND kept ${out})
      math(EXPR index "${index} + 1")
      set(n 0)
      set(content "")
    endif()
  endforeach()
  # Batches left from a larger count or a smaller batch size would only mislead.
  file(GLOB written ${dir}/batch_*.cpp)
  foreach(f IN LISTS written)
    if(NOT f IN_LIST kept)
      file(REMOVE ${f})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()

# A GoogleTest program: our main (a fresh process per test, or a forked child of a server of the
# program under scripts/test: testing/src/test_main.cpp), and CTest running each of its tests
# through the test client, which runs the program directly unless scripts/test asked for servers.
set(QV_TEST_CLIENT ${PROJECT_BINARY_DIR}/testing/qv_test_client)
function(qv_test_program target)
  target_link_libraries(${target} PRIVATE quorvant_test_main)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${QV_TEST_CLIENT})
  add_dependencies(${target} qv_test_client)
endfunction()

# qv_library(NAME x [PREFIX quorvant|morvo] [DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...]
#            [TEST_PCH_HEADERS ...] [TEST_INCLUDES ...])
#
# Declares the static library <prefix>_<x> (alias <prefix>::<x>) from src/*.cpp, its public
# headers in include/, and, when tests/*.cpp or tests/<group>/*.cpp exist, the one test program
# <prefix>_<x>_tests registered with CTest. fuzz/*.cpp are fuzz entry points, one target each.
# Without sources of its own the library is an interface over DEPS (a library made of libraries
# declared in folders of their own, whose tests stay beside it); TEST_INCLUDES are folders its
# tests see besides its own src/ and tests/ (those libraries' private folders).
function(qv_library)
  cmake_parse_arguments(QV "" "NAME;PREFIX"
                        "DEPS;PRIVATE_DEPS;TEST_DEPS;FLAGS;TEST_PCH_HEADERS;TEST_INCLUDES" ${ARGN})
  if(NOT QV_PREFIX)
    set(QV_PREFIX quorvant)
  endif()
  set(lib ${QV_PREFIX}_${QV_NAME})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(srcs)
    add_library(${lib} STATIC ${srcs})
    qv_unity(${lib} LIBS)
    target_include_directories(${lib} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${lib} PUBLIC ${QV_DEPS} PRIVATE qv_options ${QV_PRIVATE_DEPS})
    if(QV_FLAGS)
      target_compile_options(${lib} PRIVATE ${QV_FLAGS})
    endif()
  else()
    add_library(${lib} INTERFACE)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include)
      target_include_directories(${lib} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    endif()
    target_link_libraries(${lib} INTERFACE ${QV_DEPS})
  endif()
  add_library(${QV_PREFIX}::${QV_NAME} ALIAS ${lib})

  # testing/*.cpp: the library's mock service for other libraries' tests. Its mock methods are
  # compiled once here instead of in every test file that makes a fake; every test program links
  # the fakes (see the end of the top-level list file).
  if(QV_BUILD_TESTS)
    file(GLOB fakes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp)
    if(fakes)
      add_library(${lib}_fake STATIC ${fakes})
      qv_unity(${lib}_fake TESTS)
      target_link_libraries(${lib}_fake PUBLIC ${lib} GTest::gmock PRIVATE qv_options)
      set_property(GLOBAL APPEND PROPERTY QV_FAKE_LIBS ${lib}_fake)
    endif()
  endif()

  # One test program per library: tests/*.cpp and every tests/<group>/*.cpp. A group compiles as
  # the object library <lib>_<group>_tests, so that include folders, definitions and sources
  # given to that target stay the group's own, and its objects link into <lib>_tests. Under the
  # sanitizers a link of the library stack costs far more than most compiles, and a program per
  # group linked the same stack once per group.
  if(QV_BUILD_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    file(GLOB groups LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*)
    set(test_libs ${lib} ${QV_PRIVATE_DEPS} ${QV_TEST_DEPS} quorvant_testkit GTest::gmock
                  qv_options)
    set(group_targets)
    foreach(g IN LISTS groups)
      if(IS_DIRECTORY ${g})
        get_filename_component(gname ${g} NAME)
        file(GLOB gtests CONFIGURE_DEPENDS ${g}/*.cpp)
        if(gtests)
          add_library(${lib}_${gname}_tests OBJECT ${gtests})
          qv_unity(${lib}_${gname}_tests TESTS)
          target_include_directories(${lib}_${gname}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                                   ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                                   ${QV_TEST_INCLUDES})
          target_link_libraries(${lib}_${gname}_tests PRIVATE ${test_libs})
          list(APPEND group_targets ${lib}_${gname}_tests)
        endif()
      endif()
    endforeach()
    if(tests OR group_targets)
      add_executable(${lib}_tests ${tests})
      qv_unity(${lib}_tests TESTS)
      target_include_directories(${lib}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                      ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                      ${QV_TEST_INCLUDES})
      target_link_libraries(${lib}_tests PRIVATE ${group_targets} ${test_libs})
      set_property(GLOBAL APPEND PROPERTY QV_TEST_PROGRAMS ${lib}_tests)
      qv_test_program(${lib}_tests)
      if(QV_TEST_PCH_HEADERS)
        qv_test_pch(${lib}_tests_pch HEADERS ${QV_TEST_PCH_HEADERS} TARGETS ${lib}_tests ${group_targets}
                    LIBS ${test_libs} INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/src
                                               ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                               ${QV_TEST_INCLUDES})
      endif()
      # The system recognizer's OpenMP threads wait for work without spinning: several tests
      # recognizing at once on a loaded machine took ten times as long with spinning threads.
      gtest_discover_tests(${lib}_tests DISCOVERY_TIMEOUT 60
                           PROPERTIES ENVIRONMENT "QV_CORPUS_DIR=${QV_CORPUS_DIR};OMP_WAIT_POLICY=PASSIVE")
    endif()
  endif()

  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  list(LENGTH fuzzers nfuzzers)
  if(nfuzzers GREATER 1 AND QV_BUILD_TESTS AND NOT QV_FUZZ_LIBFUZZER)
    qv_fuzz_targets(${QV_NAME} "${fuzzers}" ${lib} ${QV_PRIVATE_DEPS})
  else()
    foreach(f IN LISTS fuzzers)
      get_filename_component(fname ${f} NAME_WE)
      qv_fuzz_target(${QV_NAME}_${fname} ${f} ${lib} ${QV_PRIVATE_DEPS})
    endforeach()
  endif()
endfunction()

# A fuzz entry point (LLVMFuzzerTestOneInput). By default it links the bounded driver and is
# run by CTest over its seeds for a fixed time; with QV_FUZZ_LIBFUZZER it links libFuzzer.
# Seeds live in fuzz/seeds/<name>/ beside the source, plus the real-PDF corpus.
function(qv_fuzz_target name src)
  if(NOT QV_BUILD_TESTS AND NOT QV_FUZZ_LIBFUZZER)
    return()
  endif()
  set(target fuzz_${name})
  add_executable(${target} ${src})
  target_link_libraries(${target} PRIVATE ${ARGN} qv_options)
  if(QV_FUZZ_LIBFUZZER)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${target} PRIVATE qv_fuzz_driver)
    get_filename_component(srcdir ${src} DIRECTORY)
    get_filename_component(stem ${src} NAME_WE)
    add_test(NAME fuzz.${name}
             COMMAND ${target} --seconds ${QV_FUZZ_SECONDS} --seeds ${srcdir}/seeds/${stem}
                     --seeds ${QV_CORPUS_DIR} --rss-limit-mb ${QV_FUZZ_RSS_LIMIT_MB})
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
  endif()
endfunction()
# A library's several fuzz entry points under the bounded driver: one program, fuzz_<x>, holds
# them all, and fuzz_<x>_<entry> beside it is a link to that program whose name picks the entry.
# A program that links a library stack is tens to hundreds of megabytes under the sanitizers, and
# one per entry point linked the same stack once per entry. Each entry keeps its CTest entry and
# its command line (fuzz_<x>_<entry> --replay FILE replays a finding as before).
function(qv_fuzz_targets lib_name fuzzers)
  set(target fuzz_${lib_name})
  set(entries "")
  set(decls "")
  set(rows "")
  foreach(f IN LISTS fuzzers)
    get_filename_component(fname ${f} NAME_WE)
    set(entry qv_fuzz_entry_${lib_name}_${fname})
    set_source_files_properties(${f} PROPERTIES COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=${entry})
    string(APPEND decls "extern \"C\" int ${entry}(const uint8_t*, size_t);\n")
    string(APPEND rows "    {\"fuzz_${lib_name}_${fname}\", &${entry}},\n")
    list(APPEND entries ${fname})
  endforeach()
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${target}_entries.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/fuzz_entries.cpp.in ${table} @ONLY)
  set(sources ${fuzzers})
  if(QV_UNITY_TESTS)
    # The entry points compile as one unit: each is a few lines over the same library headers,
    # which alone would be parsed once per entry. Each keeps its own entry name there.
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/qv_unity/${target})
    set(content "")
    foreach(f IN LISTS fuzzers)
      get_filename_component(fname ${f} NAME_WE)
      file(RELATIVE_PATH rel ${dir} ${f})
      string(APPEND content "#define LLVMFuzzerTestOneInput qv_fuzz_entry_${lib_name}_${fname}\n"
                            "#include \"${rel}\"\n#undef LLVMFuzzerTestOneInput\n")
    endforeach()
    set(sources ${dir}/entries.cpp)
    qv_write_if_changed(${sources} "${content}")
  endif()
  add_executable(${target} ${sources} ${table})
  target_link_libraries(${target} PRIVATE ${ARGN} qv_options qv_fuzz_driver)
  foreach(f IN LISTS fuzzers)
    get_filename_component(fname ${f} NAME_WE)
    get_filename_component(srcdir ${f} DIRECTORY)
    set(link ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${lib_name}_${fname})
    add_custom_command(TARGET ${target} POST_BUILD BYPRODUCTS ${link}
                       COMMAND ${CMAKE_COMMAND} -E create_symlink ${target} ${link} VERBATIM)
    add_test(NAME fuzz.${lib_name}_${fname}
             COMMAND ${link} --seconds ${QV_FUZZ_SECONDS} --seeds ${srcdir}/seeds/${fname}
                     --seeds ${QV_CORPUS_DIR} --rss-limit-mb ${QV_FUZZ_RSS_LIMIT_MB})
    set_tests_properties(fuzz.${lib_name}_${fname} PROPERTIES TIMEOUT 300 LABELS fuzz)
  endforeach()
endfunction()
set(QV_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs under CTest")
set(QV_FUZZ_RSS_LIMIT_MB 3072 CACHE STRING
    "Peak resident memory (MiB) past which an input is a fuzz finding under CTest")
