quellport_test(bootloader_commands_test SOURCES ${TEST_DIR}/bootloader_commands_test.cpp LIBS util LABELS threads)
quellport_test(line_reset_test SOURCES ${TEST_DIR}/line_reset_test.cpp)
