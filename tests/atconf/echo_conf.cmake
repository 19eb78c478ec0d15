if(TARGET quellport_sim)
    quellport_test(echo_conf_test SOURCES ${TEST_DIR}/echo_conf_test.cpp LIBS quellport_sim LABELS e2e threads)
endif()
