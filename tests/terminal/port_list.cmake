quellport_test(port_list_test SOURCES ${TEST_DIR}/port_list_test.cpp)
quellport_test(port_open_failure_test SOURCES ${TEST_DIR}/port_open_failure_test.cpp)
