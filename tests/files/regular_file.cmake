quellport_test(regular_file_test SOURCES ${TEST_DIR}/regular_file_test.cpp)
