# Logic of the application shell that needs no window system.
quellport_test(app_text_decoder_test SOURCES ${TEST_DIR}/text_decoder_test.cpp)
quellport_test(app_headless_window_test SOURCES ${TEST_DIR}/headless_window_test.cpp)
quellport_test(app_dispatch_test SOURCES ${TEST_DIR}/dispatch_test.cpp)
