quellport_test(port_diagnosis_test SOURCES ${TEST_DIR}/port_diagnosis_test.cpp)
