quellport_test(run_folder_test SOURCES ${TEST_DIR}/run_folder_test.cpp)
