# Decoders of the catalogue: every record the core reads (call replies and
# events) and every record the host reads (calls, event replies and the
# encodings nested in bytes fields).
kivo_fuzzer(catalogue_core_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_core_fuzz.cpp
            DEPS kivo_wire)
kivo_fuzzer(catalogue_host_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_host_fuzz.cpp
            DEPS kivohost)
