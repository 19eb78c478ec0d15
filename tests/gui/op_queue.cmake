# The window's operation queue is plain C++: its test builds without Qt and
# runs under ThreadSanitizer with the other threaded tests.
quellport_test(op_queue_test SOURCES ${TEST_DIR}/op_queue_test.cpp LIBS quellport_op_queue LABELS threads)
