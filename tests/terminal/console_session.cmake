quellport_test(console_session_test SOURCES ${TEST_DIR}/console_session_test.cpp)
