kivo_bench(app_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp DEPS kivo_core)
