# A surface's frame over a real window (needs a display: xvfb-run).
if(TARGET kivohost_webkitgtk)
  kivo_bench(surface_gtk_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface_gtk_bench.cpp
             DEPS kivohost_webkitgtk kivohost PkgConfig::WEBKITGTK)
endif()
