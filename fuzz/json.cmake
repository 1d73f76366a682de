# The JSON rules every page message goes through.
kivo_fuzzer(json_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_fuzz.cpp DEPS kivo_base)
