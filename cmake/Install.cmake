# Install rules and the CMake package for products outside this tree:
#
#   find_package(kivo REQUIRED)
#   kivo_add_product(myapp main.cpp)  # main.cpp registers KIVO_PRODUCT_MAIN
#
# kivo_add_product makes an executable of the host's program entry, the
# host, the core with its mobile backend and the product's sources. The
# targets behind it are kivo::core (the core and its mobile backend, for a
# product or test without the host), kivo::host (the host, with the core)
# and kivo::main (the host's program entry). The libraries are static, so
# the package lists what they need in turn.
if(NOT KIVO_SANITIZE STREQUAL "")
  return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Two pieces that a program needs but never refers to by name, as archives
# of their own: the mobile backend's registration (linked whole) and the
# host's main(), with the real engine (and its sound output) where the build
# has it, as the product's own program entry is built.
add_library(kivo_mobile_registration STATIC
  ${PROJECT_SOURCE_DIR}/kivo/internal/mobile/platform_backend.cpp)
target_link_libraries(kivo_mobile_registration PUBLIC kivo_mobile)
add_library(kivohost_main STATIC ${PROJECT_SOURCE_DIR}/KivoHost/App/main.cpp)
target_link_libraries(kivohost_main PUBLIC kivohost)
set(KIVO_PACKAGE_WEBKITGTK OFF)
set(KIVO_PACKAGE_PULSE OFF)
if(TARGET kivohost_webkitgtk)
  set(KIVO_PACKAGE_WEBKITGTK ON)
  target_link_libraries(kivohost_main PUBLIC kivohost_webkitgtk)
  target_compile_definitions(kivohost_main PRIVATE KIVO_HOST_WEBKITGTK)
  # The real engine plays through the sound server, as the product's does.
  if(TARGET kivohost_pulse)
    set(KIVO_PACKAGE_PULSE ON)
    target_link_libraries(kivohost_main PUBLIC kivohost_pulse)
    target_compile_definitions(kivohost_main PRIVATE KIVO_HOST_PULSE)
  endif()
endif()

# The static libraries a program of these links, found by walking their link
# libraries, so that a library added to the tree joins the package without
# an edit here. Each keeps its own dependencies in the exported targets
# file; they form no cycle, so no link group is needed.
function(kivo_static_closure out)
  set(seen "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    get_target_property(type ${t} TYPE)
    if(imported OR NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(deps ${t} LINK_LIBRARIES)
    foreach(d ${deps})
      # $<LINK_ONLY:x> is a private dependency of a static library: still
      # linked, so still packaged.
      if(d MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
        set(d ${CMAKE_MATCH_1})
      endif()
      list(APPEND todo ${d})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
kivo_static_closure(kivo_package_libraries kivo_mobile_registration kivohost_main)
set(kivo_libdir ${CMAKE_INSTALL_LIBDIR}/kivo)
install(TARGETS ${kivo_package_libraries} EXPORT kivoTargets ARCHIVE DESTINATION ${kivo_libdir})
# The web-process extension, which the engine loads from a folder: the
# package's programs are pointed at this one (kivoConfig.cmake).
set(kivo_webextdir ${kivo_libdir}/webext)
if(KIVO_PACKAGE_WEBKITGTK)
  install(TARGETS kivowebext LIBRARY DESTINATION ${kivo_webextdir})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/kivo/include/kivo DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/kivo/base/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kivo/base
        FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_SOURCE_DIR}/kivo/internal/platform/errors.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kivo/internal/platform)
# The page runtime module a product's pages import ("kivo-runtime"), with its
# declarations for a product's TypeScript.
set(kivo_runtimedir ${CMAKE_INSTALL_DATADIR}/kivo/runtime)
install(FILES ${PROJECT_SOURCE_DIR}/kivo/runtime/dist/kivo-runtime.js
              ${PROJECT_SOURCE_DIR}/kivo/runtime/dist/kivo-runtime.d.ts
        DESTINATION ${kivo_runtimedir})

# The WebDriver test kit: kivo_add_webdriver_test, its runner and helper,
# and the pinned client as set-up installed it (without the client's
# browser-driver manager, which a session on a given server never runs).
set(kivo_webdriverdir ${CMAKE_INSTALL_DATADIR}/kivo/webdriver)
install(FILES ${PROJECT_SOURCE_DIR}/tools/webdriver/kivo-webdriver.js
              ${PROJECT_SOURCE_DIR}/tools/webdriver/package.json
              ${PROJECT_SOURCE_DIR}/tools/webdriver/package-lock.json
        DESTINATION ${kivo_webdriverdir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/webdriver/lib DESTINATION ${kivo_webdriverdir})
if(EXISTS ${PROJECT_SOURCE_DIR}/tools/webdriver/node_modules)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/webdriver/node_modules
          DESTINATION ${kivo_webdriverdir}
          PATTERN "selenium-webdriver/bin" EXCLUDE)
endif()

set(KIVO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kivo)
install(EXPORT kivoTargets NAMESPACE kivo:: DESTINATION ${KIVO_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kivoConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/kivoConfig.cmake
  INSTALL_DESTINATION ${KIVO_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR kivo_runtimedir kivo_webextdir kivo_webdriverdir)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kivoConfigVersion.cmake
  VERSION 0.4.0 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kivoConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/kivoConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/KivoWebDriver.cmake
        DESTINATION ${KIVO_PACKAGE_DIR})

# The package at work: the tree installed into a fresh prefix, and a small
# product outside it configured, built against it with this source and build
# tree hidden, and started on the headless model and, where the build has
# it, in the real engine (on a display: label webengine).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(mode headless webkit)
  if(mode STREQUAL "webkit" AND NOT KIVO_PACKAGE_WEBKITGTK)
    continue()
  endif()
  set(name package_out_of_tree)
  if(mode STREQUAL "webkit")
    set(name package_out_of_tree_webengine)
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND}
      -DBUILD=${CMAKE_BINARY_DIR}
      -DSOURCE=${PROJECT_SOURCE_DIR}
      -DEXAMPLE=${PROJECT_SOURCE_DIR}/tests/package
      -DCXX=${CMAKE_CXX_COMPILER}
      -DMODE=${mode}
      -DPYTHON=${Python3_EXECUTABLE}
      -P ${PROJECT_SOURCE_DIR}/tests/package/run.cmake)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(mode STREQUAL "webkit")
    set_tests_properties(${name} PROPERTIES LABELS webengine RESOURCE_LOCK display)
  endif()
endforeach()
