# Host events over the mobile backend's real windows, tabs and scheme requests.
kivo_fuzzer(mobile_window_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/mobile_window_fuzz.cpp
            DEPS kivo_mobile)
