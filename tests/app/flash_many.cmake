# quellport flash on many ports: its parts, and whole runs against several
# simulated modules (the test program doubles as the program each port's run starts).
quellport_test(flash_many_parts_test SOURCES ${TEST_DIR}/flash_many_parts_test.cpp)
if(TARGET quellport_sim)
    quellport_test(flash_many_test SOURCES ${TEST_DIR}/flash_many_test.cpp LIBS quellport_sim LABELS e2e threads)
endif()
