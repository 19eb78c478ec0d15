quellport_test(bootloader_port_test SOURCES ${TEST_DIR}/bootloader_port_test.cpp LIBS util LABELS threads)
