# 1,000 private-scheme requests of one window handed over at once, beside
# the same requests served one after another by one thread.
kivo_bench(scheme_lanes_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/scheme_lanes_bench.cpp DEPS kivo_core)
