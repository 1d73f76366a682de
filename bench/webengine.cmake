# The private scheme's throughput over the real engine (needs a display:
# scripts/test runs it under xvfb-run).
if(TARGET kivohost_webkitgtk)
  kivo_bench(webengine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/webengine_bench.cpp
             DEPS kivohost_webkitgtk kivohost PkgConfig::WEBKITGTK)
endif()
