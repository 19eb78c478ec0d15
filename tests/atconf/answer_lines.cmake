quellport_test(answer_lines_test SOURCES ${TEST_DIR}/answer_lines_test.cpp LABELS threads)
