# The ground floor: text decoding and search, and the headless window.
quellport_test(core_text_decoder_test SOURCES ${TEST_DIR}/text_decoder_test.cpp)
quellport_test(core_headless_window_test SOURCES ${TEST_DIR}/headless_window_test.cpp)
quellport_test(core_message_test SOURCES ${TEST_DIR}/message_test.cpp)
quellport_test(core_text_search_test SOURCES ${TEST_DIR}/text_search_test.cpp)
