quellport_test(reconnect_test SOURCES ${TEST_DIR}/reconnect_test.cpp LABELS threads)
