quellport_test(crc16_test SOURCES ${TEST_DIR}/crc16_test.cpp)
