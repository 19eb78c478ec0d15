quellport_test(logfile_test SOURCES ${TEST_DIR}/logfile_test.cpp LABELS threads)
quellport_test(logfile_session_test SOURCES ${TEST_DIR}/logfile_session_test.cpp LABELS threads)
