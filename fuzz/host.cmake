# The host's call dispatch: random bytes, truncated calls and calls for
# windows that do not exist, performed against the headless platform.
kivo_fuzzer(host_dispatch_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_dispatch_fuzz.cpp
            DEPS kivohost)
# The surface window's decoders of the core's answers: text state, ranges,
# bounds, the accessibility tree and view places.
kivo_fuzzer(surface_host_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface_host_fuzz.cpp
            DEPS kivohost)
