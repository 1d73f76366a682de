# Build helpers shared by every folder.
#
# kivo_test(<name> SOURCES ... [DEPS ...] [CONCURRENCY])
#   One GoogleTest binary registered with CTest, its own code built at -O0.
#   CONCURRENCY marks a test of threaded code: the ThreadSanitizer flavour
#   builds and runs exactly these; the AddressSanitizer flavour and the plain
#   build run every test.
#
# kivo_fuzzer(<name> SOURCES ... [DEPS ...])
#   A libFuzzer target, built only by the AddressSanitizer flavour (clang).

if(KIVO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1)
  # Coverage instrumentation everywhere, so the fuzzers are guided by the
  # libraries they exercise and not only by their own source file.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  add_link_options(-fsanitize=address,undefined)
elseif(KIVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
elseif(NOT KIVO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KIVO_SANITIZE must be address, thread or empty")
endif()

function(kivo_test name)
  cmake_parse_arguments(T "CONCURRENCY" "" "SOURCES;DEPS" ${ARGN})
  if(KIVO_SANITIZE STREQUAL "thread" AND NOT T_CONCURRENCY)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # Test code is built without optimisation in every flavour: the libraries
  # under test keep the flavour's own level, and the tests, most of the tree's
  # compile time, build in about half the time (less still under the
  # sanitizers, whose instrumentation the optimiser otherwise works through).
  target_compile_options(${name} PRIVATE -O0)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  if(T_CONCURRENCY)
    set_tests_properties(${name} PROPERTIES LABELS concurrency)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

function(kivo_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT KIVO_SANITIZE STREQUAL "address" OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_DEPS})
  set_property(GLOBAL APPEND PROPERTY KIVO_FUZZERS ${name})
endfunction()

# kivo_bench(<name> SOURCES ... [DEPS ...])
#   A Google Benchmark program, built only by the plain build.
function(kivo_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT KIVO_SANITIZE STREQUAL "")
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark Threads::Threads)
endfunction()

# kivo_folder_tests(<prefix> <dir> DEPS ...)
#   Every <dir>/*_test.cpp joins one test binary <prefix>_test, and every
#   <dir>/*_concurrency_test.cpp one binary <prefix>_concurrency_test marked
#   CONCURRENCY. Adding a test file needs no edit of any CMakeLists.
function(kivo_folder_tests prefix dir)
  cmake_parse_arguments(G "" "" "DEPS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB conc CONFIGURE_DEPENDS ${dir}/*_concurrency_test.cpp)
  set(plain ${all})
  if(conc)
    list(REMOVE_ITEM plain ${conc})
    kivo_test(${prefix}_concurrency_test SOURCES ${conc} DEPS ${G_DEPS} CONCURRENCY)
  endif()
  if(plain)
    kivo_test(${prefix}_test SOURCES ${plain} DEPS ${G_DEPS})
  endif()
endfunction()

# kivo_declarations(<target> OUTPUT <file>)
#   Writes the TypeScript declarations of the services <target> binds to
#   <file> whenever <target> is rebuilt: the program runs once with
#   KIVO_GENERATE=<file>, so App.Run writes the module and returns without
#   starting the application. The target <target>_declarations (part of ALL)
#   stands for the file; a frontend that is checked against it depends on
#   that target. An unchanged module leaves the file's time alone.
function(kivo_declarations target)
  cmake_parse_arguments(D "" "OUTPUT" "" ${ARGN})
  if(NOT D_OUTPUT)
    message(FATAL_ERROR "kivo_declarations(${target}) needs OUTPUT <file>")
  endif()
  get_filename_component(out ${D_OUTPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_declarations.stamp)
  add_custom_command(
    OUTPUT ${stamp} ${out}
    COMMAND ${CMAKE_COMMAND} -E env KIVO_GENERATE=${out} $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${target}
    COMMENT "Writing the script declarations of ${target}"
    VERBATIM)
  add_custom_target(${target}_declarations ALL DEPENDS ${stamp})
endfunction()

# kivo_unregistered_test(<name> <what it needs>)
#   Records a test that this configuration does not register because a piece
#   that only scripts/setup installs is missing; the top-level CMakeLists
#   names them all in one message at the end of configure.
function(kivo_unregistered_test name needs)
  set_property(GLOBAL APPEND PROPERTY KIVO_UNREGISTERED_TESTS "${name}")
  set_property(GLOBAL APPEND PROPERTY KIVO_UNREGISTERED_NEEDS "${needs}")
endfunction()
