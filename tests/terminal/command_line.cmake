quellport_test(command_line_test SOURCES ${TEST_DIR}/command_line_test.cpp LIBS util)
# Where the shipped key file lies.
target_compile_definitions(command_line_test PRIVATE QUELLPORT_SHIPPED_KEY_FILE="${PROJECT_SOURCE_DIR}/quellport.conf")
