quellport_test(vt_conf_test SOURCES ${TEST_DIR}/vt_conf_test.cpp)
quellport_test(vt_conf_crash_test SOURCES ${TEST_DIR}/vt_conf_crash_test.cpp)
quellport_fuzz(vt_conf_fuzz SOURCES ${TEST_DIR}/vt_conf_fuzz.cpp SECONDS 30)
