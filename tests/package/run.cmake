# Installs the build into WORK/prefix, builds the example against the
# package there and starts it: it must come up on the headless host and quit.
file(REMOVE_RECURSE ${WORK})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 240)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}${err}" PARENT_SCOPE)
endfunction()
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} -S ${EXAMPLE} -B ${WORK}/build -G Ninja -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${WORK}/prefix)
run(${CMAKE_COMMAND} --build ${WORK}/build)
run(${WORK}/build/example)
foreach(line "example: Example is ready" "example: the application has quit")
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the example did not print \"${line}\":\n${out}")
  endif()
endforeach()
message(STATUS "the example ran:\n${out}")

# The example's own WebDriver test, through the package's test kit, in the
# real engine on a display of its own.
file(READ ${WORK}/build/CTestTestfile.cmake tests)
string(FIND "${tests}" "example_webdriver" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the example registered no WebDriver test: the package has no real engine "
                      "or no test kit (see its configure output)")
endif()
find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN)
  message(FATAL_ERROR "no xvfb-run for the example's WebDriver test (scripts/setup web)")
endif()
run(${XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${CMAKE_CTEST_COMMAND} --test-dir ${WORK}/build
    -R example_webdriver --output-on-failure)
message(STATUS "the example's WebDriver test passed")
