quellport_test(port_list_test SOURCES ${TEST_DIR}/port_list_test.cpp)
