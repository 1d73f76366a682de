# Catalogue files are outside input: every message text goes through the
# parser, then the formatter with values of every kind.
kivo_fuzzer(i18n_message_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/i18n_message_fuzz.cpp
            DEPS kivo_i18n)
