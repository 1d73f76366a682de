# Transfer data from outside the app: links and file lists.
kivo_fuzzer(transfer_links_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/transfer_links_fuzz.cpp
            DEPS kivo_transfer)
