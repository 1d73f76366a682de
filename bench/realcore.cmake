# The real core and host over the real engine, in one process as the product
# runs them (needs a display: xvfb-run -a build/bench/realcore_bench).
if(TARGET kivohost_webkitgtk)
  kivo_bench(realcore_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/realcore_bench.cpp
             DEPS kivohost_webkitgtk kivohost kivo_mobile kivo_core PkgConfig::WEBKITGTK)
endif()
