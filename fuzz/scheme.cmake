# Private-scheme requests from pages: the URL, header fields, Range and the
# path cleaning, through the frontend's file server.
kivo_fuzzer(scheme_request_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/scheme_request_fuzz.cpp
            DEPS kivo_core)
