# Build helpers shared by every folder.
#
# kivo_test(<name> SOURCES ... [DEPS ...] [CONCURRENCY])
#   One GoogleTest binary registered with CTest. CONCURRENCY marks a test of
#   threaded code: the ThreadSanitizer flavour builds and runs exactly these,
#   the AddressSanitizer flavour exactly the others; the plain build runs all.
#
# kivo_fuzzer(<name> SOURCES ... [DEPS ...])
#   A libFuzzer target, built only by the AddressSanitizer flavour (clang).

if(KIVO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g -O1)
  add_link_options(-fsanitize=address,undefined)
elseif(KIVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g -O1)
  add_link_options(-fsanitize=thread)
elseif(NOT KIVO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KIVO_SANITIZE must be address, thread or empty")
endif()

function(kivo_test name)
  cmake_parse_arguments(T "CONCURRENCY" "" "SOURCES;DEPS" ${ARGN})
  if(KIVO_SANITIZE STREQUAL "thread" AND NOT T_CONCURRENCY)
    return()
  endif()
  if(KIVO_SANITIZE STREQUAL "address" AND T_CONCURRENCY)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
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
