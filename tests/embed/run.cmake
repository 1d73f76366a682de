# Configures tiny projects that embed fixture folders with kivo_embed:
# hidden files are left out unless asked for, and a file that leads outside
# its folder (a symbolic link, a "..") stops the configuration with its path.
# Run as cmake -DSOURCE=<repo> -DWORK=<dir> -DCXX=<compiler> -P run.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/outside.txt "not part of the frontend\n")

# The fixture: a page, hidden files, a link that stays inside the folder.
set(site ${WORK}/site)
file(WRITE ${site}/index.html "<p>hi</p>\n")
file(WRITE ${site}/.env "SECRET=1\n")
file(WRITE ${site}/.git/config "[core]\n")
file(WRITE ${site}/assets/.hidden.js "//\n")
file(WRITE ${site}/assets/app.js "//\n")
file(CREATE_LINK ../index.html ${site}/assets/alias.html SYMBOLIC)

# configure(<name> <kivo_embed arguments>...) sets rc, out and list (the
# embedded names, or "" when nothing was generated).
function(configure name)
  set(proj ${WORK}/${name})
  list(JOIN ARGN " " args)
  file(WRITE ${proj}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(embed_fixture LANGUAGES CXX)
include(${SOURCE}/cmake/Embed.cmake)
kivo_embed(files ${args})
")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${proj} -B ${proj}/build -G Ninja
                          -DCMAKE_CXX_COMPILER=${CXX}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e TIMEOUT 120)
  set(l "")
  if(EXISTS ${proj}/build/kivo_embed/files/files.txt)
    file(STRINGS ${proj}/build/kivo_embed/files/files.txt l)
  endif()
  set(rc ${rc} PARENT_SCOPE)
  set(out "${o}${e}" PARENT_SCOPE)
  set(list "${l}" PARENT_SCOPE)
endfunction()

function(expect_ok name want)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: the configuration failed (${rc}):\n${out}")
  endif()
  if(NOT list STREQUAL want)
    message(FATAL_ERROR "${name}: embedded [${list}], expected [${want}]")
  endif()
endfunction()

function(expect_refused name path)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${name}: the configuration succeeded, embedding [${list}]")
  endif()
  # CMake wraps an error's text at spaces, where the path's length puts
  # them: the words are compared with every run of white space as one.
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  string(FIND "${flat}" "kivo_embed: ${path} leads outside" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: the error does not name ${path}:\n${out}")
  endif()
endfunction()

configure(plain DIR ${site})
expect_ok(plain "assets/alias.html;assets/app.js;index.html")

configure(hidden DIR ${site} HIDDEN)
expect_ok(hidden ".env;.git/config;assets/.hidden.js;assets/alias.html;assets/app.js;index.html")

# A file the product names is taken even when hidden.
configure(named DIR ${site} FILES index.html .env)
expect_ok(named "index.html;.env")

file(CREATE_LINK ${WORK}/outside.txt ${site}/assets/passwd SYMBOLIC)
configure(link_out DIR ${site})
expect_refused(link_out ${site}/assets/passwd)

configure(link_named DIR ${site} FILES index.html assets/passwd)
expect_refused(link_named ${site}/assets/passwd)
file(REMOVE ${site}/assets/passwd)

# A linked folder that leads out: its files are refused through it.
file(MAKE_DIRECTORY ${WORK}/elsewhere)
file(WRITE ${WORK}/elsewhere/a.txt "x\n")
file(CREATE_LINK ${WORK}/elsewhere ${site}/linked SYMBOLIC)
configure(dir_link_out DIR ${site} FILES index.html linked/a.txt)
expect_refused(dir_link_out ${site}/linked/a.txt)
file(REMOVE ${site}/linked)

configure(dotdot DIR ${site} FILES index.html ../outside.txt)
expect_refused(dotdot ${site}/../outside.txt)

message(STATUS "kivo_embed refused every way out and left hidden files out")
