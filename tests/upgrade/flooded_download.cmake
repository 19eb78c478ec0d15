if(TARGET quellport_sim)
    quellport_test(flooded_download_test SOURCES ${TEST_DIR}/flooded_download_test.cpp LIBS quellport_sim LABELS e2e threads)
endif()
