kivo_bench(wire_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/wire_bench.cpp DEPS kivo_wire kivohost)
