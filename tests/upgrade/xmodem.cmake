quellport_test(xmodem_test SOURCES ${TEST_DIR}/xmodem_test.cpp LABELS threads)
