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
# host's main().
add_library(kivo_mobile_registration STATIC
  ${PROJECT_SOURCE_DIR}/kivo/internal/mobile/platform_backend.cpp)
target_link_libraries(kivo_mobile_registration PRIVATE kivo_core kivo_wire)
add_library(kivohost_main STATIC ${PROJECT_SOURCE_DIR}/KivoHost/App/main.cpp)
target_link_libraries(kivohost_main PRIVATE kivohost)

# The static libraries a program of kivo_mobile (and of kivohost) links,
# found by walking their link libraries, so that a library added to the
# tree joins the package without an edit here.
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
    if(deps)
      list(APPEND todo ${deps})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
kivo_static_closure(KIVO_CORE_ARCHIVES kivo_mobile)
kivo_static_closure(kivo_host_closure kivohost)
list(REMOVE_ITEM kivo_host_closure ${KIVO_CORE_ARCHIVES})
if(NOT kivo_host_closure STREQUAL "kivohost")
  message(FATAL_ERROR "Install.cmake: the host links static libraries the package does not "
                      "know: ${kivo_host_closure}")
endif()
set(kivo_libdir ${CMAKE_INSTALL_LIBDIR}/kivo)
foreach(lib ${KIVO_CORE_ARCHIVES} kivohost kivo_mobile_registration kivohost_main)
  install(FILES $<TARGET_FILE:${lib}> DESTINATION ${kivo_libdir})
endforeach()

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

# The real engine, where this build has it: the WebKitGTK platform, the
# program entry that can open the real window (--webkit, KIVO_PLATFORM,
# --automation) and the web-process extension.
set(kivo_webkitgtk OFF)
if(TARGET kivohost_webkitgtk)
  set(kivo_webkitgtk ON)
  add_library(kivohost_main_webkitgtk STATIC ${PROJECT_SOURCE_DIR}/KivoHost/App/main.cpp)
  target_link_libraries(kivohost_main_webkitgtk PRIVATE kivohost_webkitgtk kivohost)
  target_compile_definitions(kivohost_main_webkitgtk PRIVATE KIVO_HOST_WEBKITGTK)
  foreach(lib kivohost_webkitgtk kivohost_main_webkitgtk)
    install(FILES $<TARGET_FILE:${lib}> DESTINATION ${kivo_libdir})
  endforeach()
  install(FILES $<TARGET_FILE:kivowebext> DESTINATION ${kivo_libdir}/extensions)
endif()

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
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kivoConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/kivoConfig.cmake
  INSTALL_DESTINATION ${KIVO_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR kivo_libdir kivo_runtimedir kivo_webdriverdir)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kivoConfigVersion.cmake
  VERSION 0.4.0 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kivoConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/kivoConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/KivoWebDriver.cmake
        DESTINATION ${KIVO_PACKAGE_DIR})

# The package at work: the tree installed into a folder of the build, and a
# tiny product outside it configured, built against it and started.
add_test(NAME package_out_of_tree
  COMMAND ${CMAKE_COMMAND}
    -DBUILD=${CMAKE_BINARY_DIR}
    -DEXAMPLE=${PROJECT_SOURCE_DIR}/tests/package
    -DWORK=${CMAKE_BINARY_DIR}/package_test
    -DCXX=${CMAKE_CXX_COMPILER}
    -P ${PROJECT_SOURCE_DIR}/tests/package/run.cmake)
set_tests_properties(package_out_of_tree PROPERTIES TIMEOUT 300)
