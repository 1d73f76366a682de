kivo_bench(task_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/task_bench.cpp DEPS kivo_base)
