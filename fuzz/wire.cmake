# Decoders of the wire format, both halves.
kivo_fuzzer(wire_reader_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/wire_reader_fuzz.cpp DEPS kivo_wire)
kivo_fuzzer(host_wire_reader_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_wire_reader_fuzz.cpp
            DEPS kivohost)
kivo_fuzzer(backend_handle_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend_handle_fuzz.cpp
            DEPS kivo_mobile)
