quellport_test(device_identity_test SOURCES ${TEST_DIR}/device_identity_test.cpp)
