# quellport flash on many ports: its parts, and whole runs against several
# simulated modules (the test program doubles as the program it runs).
quellport_test(flash_many_parts_test SOURCES ${TEST_DIR}/flash_many_parts_test.cpp)
if(TARGET quellport_sim)
    quellport_test(flash_many_test SOURCES ${TEST_DIR}/flash_many_test.cpp LIBS quellport_sim LABELS e2e threads)
endif()
# The threads of a many-port run and the front end's bounded wait for them.
quellport_test(session_group_test SOURCES ${TEST_DIR}/session_group_test.cpp LABELS threads)
