quellport_test(fd_io_test SOURCES ${TEST_DIR}/fd_io_test.cpp LABELS threads)
