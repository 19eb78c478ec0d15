# A device given by path to the headless front ends: its private folder and
# the messages about it (the program itself is run).
if(TARGET quellport)
    quellport_test(port_arg_test SOURCES ${TEST_DIR}/port_arg_test.cpp)
    target_compile_definitions(port_arg_test PRIVATE QUELLPORT_BINARY="$<TARGET_FILE:quellport>")
    add_dependencies(port_arg_test quellport)
endif()
