# WebDriver tests of a product in the real engine, written in JavaScript with
# the standard client (selenium-webdriver), beside kivo_add_product:
#
#   kivo_add_webdriver_test(<name> PRODUCT <target> TESTS <file.js>...
#                           [ARGS <arg>...] [ENV <NAME=VALUE>...] [SERVE <dir>]
#                           [CAPABILITIES <json>] [TIMEOUT <seconds>])
#
# One CTest test (labels webengine and webdriver) that starts WebKitWebDriver
# on a loopback port with the product as its browser and runs the files with
# node's test runner (tools/webdriver/kivo-webdriver.js). Every session a
# test opens starts the product with "--automation" and ARGS, in the
# environment ENV; SERVE serves a folder (the product's web application) on
# another loopback port, whose address "@SERVE_URL@" stands for in ENV. The
# test needs a display: run it under xvfb-run where there is none. The files
# require("kivo-webdriver") for a session; see docs/platform.md.
#
# Set KIVO_WEBDRIVER_DIR before including to where the kit is (the folder of
# kivo-webdriver.js, lib/ and node_modules/); the default is this tree's.
if(NOT DEFINED KIVO_WEBDRIVER_DIR)
  set(KIVO_WEBDRIVER_DIR ${CMAKE_CURRENT_LIST_DIR}/../tools/webdriver)
endif()
get_filename_component(KIVO_WEBDRIVER_DIR "${KIVO_WEBDRIVER_DIR}" ABSOLUTE)
find_program(KIVO_NODE node)
find_program(KIVO_WEBKIT_WEBDRIVER WebKitWebDriver PATHS /usr/bin /usr/libexec)

function(kivo_add_webdriver_test name)
  cmake_parse_arguments(W "" "PRODUCT;SERVE;CAPABILITIES;TIMEOUT" "TESTS;ARGS;ENV" ${ARGN})
  if(NOT W_PRODUCT OR NOT W_TESTS)
    message(FATAL_ERROR "kivo_add_webdriver_test(${name}): PRODUCT and TESTS are required")
  endif()
  set(missing "")
  if(NOT KIVO_NODE)
    list(APPEND missing "node")
  endif()
  if(NOT KIVO_WEBKIT_WEBDRIVER)
    list(APPEND missing "WebKitWebDriver (Debian: webkit2gtk-driver)")
  endif()
  if(NOT EXISTS ${KIVO_WEBDRIVER_DIR}/node_modules/selenium-webdriver/package.json)
    list(APPEND missing "the pinned client in ${KIVO_WEBDRIVER_DIR}/node_modules (npm ci there)")
  endif()
  if(missing)
    list(JOIN missing ", " missing)
    message(STATUS "${name}: not registered, no ${missing}")
    return()
  endif()
  set(command ${KIVO_NODE} ${KIVO_WEBDRIVER_DIR}/kivo-webdriver.js
      --binary $<TARGET_FILE:${W_PRODUCT}> --driver ${KIVO_WEBKIT_WEBDRIVER})
  foreach(a ${W_ARGS})
    list(APPEND command --arg ${a})
  endforeach()
  if(KIVO_WEB_EXTENSIONS_DIR)
    list(APPEND command --env KIVO_WEBEXT_DIR=${KIVO_WEB_EXTENSIONS_DIR})
  endif()
  foreach(e ${W_ENV})
    list(APPEND command --env ${e})
  endforeach()
  if(W_SERVE)
    get_filename_component(serve "${W_SERVE}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND command --serve ${serve})
  endif()
  if(W_CAPABILITIES)
    list(APPEND command --capabilities ${W_CAPABILITIES})
  endif()
  list(APPEND command --)
  foreach(t ${W_TESTS})
    get_filename_component(t "${t}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND command ${t})
  endforeach()
  if(NOT W_TIMEOUT)
    set(W_TIMEOUT 180)
  endif()
  add_test(NAME ${name} COMMAND ${command})
  # The product's window is read back from the display: one at a time.
  set_tests_properties(${name} PROPERTIES LABELS "webengine;webdriver" RESOURCE_LOCK display
                                          TIMEOUT ${W_TIMEOUT})
endfunction()
