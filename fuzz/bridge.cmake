# Messages pages post to the core: the secret, then JSON.
kivo_fuzzer(page_message_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_message_fuzz.cpp
            DEPS kivo_core)
