# Decoders of what pages hand the core: saved page states (bytes a product
# stores and gives back) and the document messages of a page's bridge
# script, dispatched through a window's platform callbacks.
kivo_fuzzer(session_state_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_state_fuzz.cpp
            DEPS kivo_core)
kivo_fuzzer(document_message_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/document_message_fuzz.cpp
            DEPS kivo_core)
