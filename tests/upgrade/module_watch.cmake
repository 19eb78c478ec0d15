quellport_test(module_watch_test SOURCES ${TEST_DIR}/module_watch_test.cpp)
