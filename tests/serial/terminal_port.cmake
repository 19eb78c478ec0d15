quellport_test(port_names_test SOURCES ${TEST_DIR}/port_names_test.cpp)
quellport_test(terminal_port_test SOURCES ${TEST_DIR}/terminal_port_test.cpp LABELS threads)
