quellport_test(command_line_test SOURCES ${TEST_DIR}/command_line_test.cpp LIBS util)
quellport_test(command_line_sim_test SOURCES ${TEST_DIR}/command_line_sim_test.cpp LIBS quellport_sim LABELS e2e threads)
# Where the shipped key file lies.
foreach(target command_line_test command_line_sim_test)
    target_compile_definitions(${target} PRIVATE QUELLPORT_SHIPPED_KEY_FILE="${PROJECT_SOURCE_DIR}/quellport.conf")
endforeach()
quellport_test(port_send_test SOURCES ${TEST_DIR}/port_send_test.cpp LABELS threads)
quellport_test(command_line_history_test SOURCES ${TEST_DIR}/command_line_history_test.cpp)
