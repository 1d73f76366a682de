kivo_bench(transport_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport_bench.cpp DEPS kivo_mobile)
kivo_bench(backend_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend_bench.cpp DEPS kivo_mobile)
