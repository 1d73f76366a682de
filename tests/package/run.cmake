# Installs the build into a fresh prefix outside the source and build trees,
# then, with both trees hidden (an empty file system mounted over each, in a
# mount namespace of its own), builds the example against the package there
# and starts it:
#   MODE=headless  on the headless model: it comes up, opens its window and
#                  quits;
#   MODE=webkit    in the real engine (needs DISPLAY): its page loads and
#                  calls the bound method, whose answer the page shows; then
#                  the example's own WebDriver test (the package's test kit)
#                  drives the page.
# The headless run checks the installed archives' dependencies first
# (check_archives.py). Arguments: BUILD, SOURCE, EXAMPLE, CXX, MODE, PYTHON.
string(RANDOM LENGTH 8 tag)
set(tmp "$ENV{TMPDIR}")
if(NOT tmp)
  set(tmp /tmp)
endif()
set(WORK ${tmp}/kivo-package-${MODE}-${tag})
file(REMOVE_RECURSE ${WORK})
function(fail text)
  file(REMOVE_RECURSE ${WORK})
  message(FATAL_ERROR "${text}")
endfunction()
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 240)
  if(NOT rc EQUAL 0)
    fail("failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}${err}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "webkit" AND "$ENV{DISPLAY}" STREQUAL "")
  fail("the real engine needs a display: run this test under xvfb-run (label webengine)")
endif()
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
if(MODE STREQUAL "headless")
  # The archives as installed: one way, each on what its target declares.
  run(${PYTHON} ${EXAMPLE}/check_archives.py ${WORK}/prefix)
  set(archives "${out}")
endif()
file(COPY ${EXAMPLE}/CMakeLists.txt ${EXAMPLE}/example.cpp ${EXAMPLE}/webdriver.test.js
     DESTINATION ${WORK}/src)

# Nothing of either tree may be found from here on.
set(hide "")
foreach(tree ${BUILD} ${SOURCE})
  string(APPEND hide "mount -t tmpfs none '${tree}'\n")
endforeach()
set(platform "")
set(webdriver "")
if(MODE STREQUAL "webkit")
  set(platform "KIVO_PLATFORM=webkitgtk")
  set(webdriver "grep -q example_webdriver '${WORK}/build/CTestTestfile.cmake' || {
  echo 'the example registered no WebDriver test: the package has no real engine or no test kit' >&2; exit 1
}
'${CMAKE_CTEST_COMMAND}' --test-dir '${WORK}/build' -R example_webdriver --output-on-failure
")
endif()
file(WRITE ${WORK}/steps.sh "set -e
${hide}if [ -e '${SOURCE}/CMakeLists.txt' ] || [ -e '${BUILD}/CMakeCache.txt' ]; then
  echo 'the trees are still visible' >&2; exit 1
fi
'${CMAKE_COMMAND}' -S '${WORK}/src' -B '${WORK}/build' -G Ninja -DCMAKE_CXX_COMPILER='${CXX}' \\
  -DCMAKE_PREFIX_PATH='${WORK}/prefix'
'${CMAKE_COMMAND}' --build '${WORK}/build'
${platform} '${WORK}/build/example'
${webdriver}")
# As root a mount namespace of its own; otherwise one inside a user
# namespace, where the caller is root too.
set(ns "")
foreach(try "unshare;-m;--propagation;private" "unshare;-r;-m;--propagation;private")
  execute_process(COMMAND ${try} sh -c "mount -t tmpfs none '${WORK}'" RESULT_VARIABLE rc
                  OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(ns ${try})
    break()
  endif()
endforeach()
if(NOT ns)
  fail("cannot hide the build tree: unshare cannot make a mount namespace here")
endif()
run(${ns} sh ${WORK}/steps.sh)

set(lines "example: Example is ready" "example: the window is open")
if(MODE STREQUAL "webkit")
  list(APPEND lines "example: the page called Greeter.Hello(\"package\")"
                    "example: the page shows \"Hello, package\"")
endif()
list(APPEND lines "example: the application has quit")
foreach(line ${lines})
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    fail("the example did not print \"${line}\":\n${out}")
  endif()
endforeach()
# The package names no file of either tree.
file(GLOB_RECURSE package_files ${WORK}/prefix/lib/cmake/*)
foreach(f ${package_files})
  file(READ ${f} text)
  foreach(tree ${BUILD} ${SOURCE})
    string(FIND "${text}" "${tree}" at)
    if(NOT at EQUAL -1)
      fail("${f} names ${tree}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK})
message(STATUS "${archives}the example ran (${MODE}):\n${out}")
