quellport_test(monitor_test SOURCES ${TEST_DIR}/monitor_test.cpp LABELS threads)
