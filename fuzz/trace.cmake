# The boundary trace takes any message apart by the catalogue's field table.
kivo_fuzzer(trace_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/trace_fuzz.cpp DEPS kivohost)
