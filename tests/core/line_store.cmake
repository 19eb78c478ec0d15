# The log view's plain parts: its line store, the search and the filter over
# it, and the text matcher (no Qt).
quellport_test(core_line_store_test
    SOURCES
        ${TEST_DIR}/line_store_test.cpp
        ${TEST_DIR}/line_search_test.cpp
        ${TEST_DIR}/text_matcher_test.cpp)
