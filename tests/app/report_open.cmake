# The files the many-port front end opens for the user, refused when they
# would make it wait (the program itself is run).
if(TARGET quellport)
    quellport_test(report_open_test SOURCES ${TEST_DIR}/report_open_test.cpp)
    target_compile_definitions(report_open_test PRIVATE QUELLPORT_BINARY="$<TARGET_FILE:quellport>")
    add_dependencies(report_open_test quellport)
endif()
