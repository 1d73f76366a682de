# The pop-up menu bytes: the host's decoder over any input, and the core's
# encoding of any menu tree read back by the host.
kivo_fuzzer(popup_menu_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/popup_menu_fuzz.cpp
            DEPS kivo_mobile kivohost)
