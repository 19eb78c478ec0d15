if(TARGET quellport_sim)
    quellport_test(parallel_download_test SOURCES ${TEST_DIR}/parallel_download_test.cpp LIBS quellport_sim LABELS e2e threads)
endif()
