quellport_test(logfile_test SOURCES ${TEST_DIR}/logfile_test.cpp LABELS threads)
