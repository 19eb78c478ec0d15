quellport_test(firmware_image_test SOURCES ${TEST_DIR}/firmware_image_test.cpp)
