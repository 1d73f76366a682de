# A drawn surface's frame: request, display link, FrameEvent, presented.
kivo_bench(surface_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface_bench.cpp
           DEPS kivo_mobile kivohost)
