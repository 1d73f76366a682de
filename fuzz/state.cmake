# The state files read back at start: window states and recent documents.
kivo_fuzzer(state_files_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_files_fuzz.cpp
            DEPS kivo_core)
