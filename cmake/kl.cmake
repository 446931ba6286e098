# Shared build rules: warnings, sanitizers, and the library/test helpers every folder uses.

add_compile_options(-Wall -Wextra -Wpedantic)
# Warnings fail every build (test, release, benchmarks, fuzz, ThreadSanitizer), so none piles up
# in the builds CI does not look at closely. -DKL_WERROR=OFF for a local experiment.
option(KL_WERROR "Treat warnings as errors" ON)
if(KL_WERROR)
  add_compile_options(-Werror)
endif()
if(KL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # A check that stops the program cannot be suppressed at run time: clang's few findings in
  # system headers are left out where they are compiled (tests/sanitizer_ignore.txt says which).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/tests/sanitizer_ignore.txt)
  endif()
  # Sanitized programs carry millions of relative relocations (80 MB of instrumented data) that a
  # position-independent program applies at every start: a test process started in half a second
  # before, a third of the whole test run's time.
  add_link_options(-no-pie)
endif()
if(KL_TSAN)
  # g++ at -O1 takes values behind an engaged std::optional for uninitialised where -O2 (the
  # release build, whose warnings stay errors) and clang (the test build) do not: reported, but
  # no reason to leave the race finder unbuilt.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  add_link_options(-fsanitize=thread)
endif()

set(KL_LSAN_SUPP ${CMAKE_SOURCE_DIR}/tests/lsan.supp)
set(KL_TSAN_SUPP ${CMAKE_SOURCE_DIR}/tests/tsan.supp)
set(KL_UBSAN_SUPP ${CMAKE_SOURCE_DIR}/tests/ubsan.supp)

# Every test has a time limit, so a deadlock fails the run in minutes rather than hanging it.
set(KL_TEST_TIMEOUT 120 CACHE STRING "Seconds before a ctest test is stopped as hung")

# Precompiled standard headers, off by default: measured here they did not pay (docs/build.md).
# The standard headers are most of what a file parses (about 70,000 of its 90,000 lines), but
# with sanitizers and debug information the code generation dominates, and each precompiled
# header is a 90-120 MB file that every compile loads. Only headers that never change may go in
# (every file of the target depends on them); files still include what they use. At -O2 g++ 12
# reports false -Warray-bounds from inlined standard code that comes from a precompiled header.
option(KL_PCH "Precompile the standard headers of each library and test program" OFF)
set(KL_PCH_HEADERS
  <algorithm> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <map> <memory> <mutex> <optional> <string> <string_view> <utility> <vector>)

# kl_precompile(TARGET [TEST]): the standard headers above, and GoogleTest's for test programs.
function(kl_precompile target)
  if(NOT KL_PCH)
    return()
  endif()
  cmake_parse_arguments(A "TEST" "" "" ${ARGN})
  set(headers ${KL_PCH_HEADERS})
  if(A_TEST)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# kl_library(NAME [DIRS d1 d2 ...] [DEPS ...] [PRIVATE_DEPS ...])
# A static library from every .cpp in its folder (and the listed sub-folders), tests and
# fuzz targets excluded. Headers are included from the repository root ("platform/core/value.h").
function(kl_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(d ${A_DIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  kl_precompile(${name})
endfunction()

# kl_tests(NAME [DIRS ...] DEPS ...): one test executable from every *_test.cpp in the folder.
function(kl_tests name)
  if(NOT KL_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "SERIAL" "" "DIRS;DEPS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(d ${A_DIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*_test.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  if(NOT srcs)
    return()
  endif()
  set(serial)
  if(A_SERIAL)
    set(serial SERIAL)
  endif()
  kl_test_executable(${name} ${srcs} DEPS ${A_DEPS} ${serial})
endfunction()

# kl_test_executable(NAME sources... DEPS ...): a GoogleTest executable registered with ctest.
function(kl_test_executable name)
  cmake_parse_arguments(A "SERIAL" "" "DEPS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} kl_test_support GTest::gtest GTest::gtest_main)
  # Test code is compiled once and run briefly: unoptimised it compiles in about half the time,
  # while the libraries under test keep the build's optimisation.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/sanitizer_options.cpp ${CMAKE_SOURCE_DIR}/tests/watchdog.cpp)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/watchdog.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
    SKIP_PRECOMPILE_HEADERS ON)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/sanitizer_options.cpp PROPERTIES
    COMPILE_DEFINITIONS "KL_LSAN_SUPP=\"${KL_LSAN_SUPP}\";KL_TSAN_SUPP=\"${KL_TSAN_SUPP}\";KL_UBSAN_SUPP=\"${KL_UBSAN_SUPP}\""
    SKIP_PRECOMPILE_HEADERS ON)
  kl_precompile(${name} TEST)
  # Listing the tests of a sanitized binary takes seconds on a busy machine: the default
  # 5 s limit made whole programs vanish from a loaded run.
  # SERIAL: tests that play media in real time run alone, so a loaded machine cannot make
  # them drop pictures.
  set(serial)
  if(A_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT ${KL_TEST_TIMEOUT} ${serial})
endfunction()

# kl_kit(NAME FOLDER <folder under src/> [DEPS ...] [PRIVATE_DEPS ...])
# A maker's kit (src/stats/kit, src/vi, src/passport, src/imagekit, src/player): a static library
# from the .cpp files of its folder that sees only its own folder (as "<folder>/...") and
# platform/ ("platform/..."), so an app header cannot be included by accident. The include root
# is a staged folder of two links in the build tree; the platform libraries are linked without
# their usage requirements, whose include path is the whole repository. Each kit's
# CMakeLists.txt calls this, and src/CMakeLists.txt adds the kit's folder when it exists.
function(kl_kit name)
  cmake_parse_arguments(A "" "FOLDER" "DEPS;PRIVATE_DEPS" ${ARGN})
  set(stage ${CMAKE_BINARY_DIR}/kit-include/${name})
  get_filename_component(parent ${stage}/${A_FOLDER} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/platform ${stage}/platform SYMBOLIC)
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${A_FOLDER} ${stage}/${A_FOLDER} SYMBOLIC)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${stage})
  set(deps)
  foreach(d ${A_DEPS})
    if(TARGET ${d} AND d MATCHES "^pf_")
      list(APPEND deps $<LINK_ONLY:${d}>)
    else()
      list(APPEND deps ${d})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${deps} PRIVATE ${A_PRIVATE_DEPS})
  kl_precompile(${name})
endfunction()

# Unity batches, made so that no two files of a batch declare one name at file level: each file
# keeps its own small helpers (kRowHeight, ownUid(), a test's fixture) in its anonymous namespace,
# which one batch would see twice. A file's names are those its lines at column 0 declare
# (constants, types, aliases, functions, macros), a rough but safe reading: a name read too many
# only splits a batch. Sources that include the window system's or SDL's and GL's C headers
# compile alone: their macros (None, Bool, Status, ...) would break the files batched after them.
set(KL_UNITY_BATCH 8 CACHE STRING "Most sources in one unity batch")

function(_kl_file_names path out)
  file(STRINGS ${path} lines REGEX
       "^((static |inline )*(constexpr|const) [^(=]*[A-Za-z_0-9]+ *(\\[[^]]*\\])? *(=|\\{|;)|(struct|class|enum|enum class|union) [A-Za-z_]|using [A-Za-z_0-9]+ =|#define [A-Za-z_]|[A-Za-z_][A-Za-z_0-9:<>,*& ]* [*&]?[A-Za-z_][A-Za-z_0-9]*\\()")
  set(names)
  foreach(line IN LISTS lines)
    set(name)
    if(line MATCHES "^#define ([A-Za-z_0-9]+)")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^using ([A-Za-z_0-9]+) =")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^(struct|class|union|enum class|enum) ([A-Za-z_0-9]+)")
      set(name ${CMAKE_MATCH_2})
    elseif(line MATCHES "^[^(=]*[ *&]([A-Za-z_][A-Za-z_0-9]*) *(\\[[^]]*\\])? *(=|\\{|;)")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[^(=]* [*&]?([A-Za-z_][A-Za-z_0-9]*)\\(")
      set(name ${CMAKE_MATCH_1})
    endif()
    if(name AND NOT name MATCHES "^(operator|namespace|return|TEST|TEST_F|TEST_P)$")
      list(APPEND names ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(_kl_unity_target t)
  get_target_property(srcs ${t} SOURCES)
  get_target_property(tdir ${t} SOURCE_DIR)
  get_target_property(unity ${t} UNITY_BUILD)
  if(NOT srcs OR NOT unity)
    return()
  endif()
  set(groups 0)
  foreach(src ${srcs})
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${tdir} OUTPUT_VARIABLE path)
    if(NOT path MATCHES "\\.(c|cpp)$" OR NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} hits REGEX "^#include <(X11/|SDL|EGL/|GLES)")
    if(hits)
      set_source_files_properties(${path} DIRECTORY ${tdir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    string(REGEX MATCH "[^.]+$" lang ${path})
    _kl_file_names(${path} names)
    set(chosen)
    foreach(g RANGE ${groups})
      if(NOT DEFINED size_${g})
        continue()
      endif()
      if(NOT lang_${g} STREQUAL lang OR size_${g} GREATER_EQUAL KL_UNITY_BATCH)
        continue()
      endif()
      set(clash FALSE)
      foreach(n ${names})
        if(n IN_LIST names_${g})
          set(clash TRUE)
          break()
        endif()
      endforeach()
      if(NOT clash)
        set(chosen ${g})
        break()
      endif()
    endforeach()
    if("${chosen}" STREQUAL "")
      math(EXPR groups "${groups} + 1")
      set(chosen ${groups})
      set(size_${chosen} 0)
      set(lang_${chosen} ${lang})
      set(names_${chosen})
    endif()
    math(EXPR size_${chosen} "${size_${chosen}} + 1")
    list(APPEND names_${chosen} ${names})
    set_source_files_properties(${path} DIRECTORY ${tdir} PROPERTIES UNITY_GROUP "b${chosen}")
  endforeach()
  set_target_properties(${t} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

function(kl_unity_groups)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      _kl_unity_target(${t})
    endforeach()
  endwhile()
endfunction()
