quellport_test(monitor_test SOURCES ${TEST_DIR}/monitor_test.cpp LABELS threads)
quellport_test(console_e2e_test SOURCES ${TEST_DIR}/console_e2e_test.cpp LIBS quellport_sim LABELS threads e2e)
