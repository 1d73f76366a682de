# The host's call dispatch: random bytes, truncated calls and calls for
# windows that do not exist, performed against the headless platform.
kivo_fuzzer(host_dispatch_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_dispatch_fuzz.cpp
            DEPS kivohost)
