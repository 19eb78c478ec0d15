# quellport image, the real program on images of the simulator's builder.
if(TARGET quellport)
    quellport_test(image_cli_test SOURCES ${TEST_DIR}/image_cli_test.cpp LIBS quellport_sim)
    target_compile_definitions(image_cli_test PRIVATE QUELLPORT_BINARY="$<TARGET_FILE:quellport>")
    add_dependencies(image_cli_test quellport)
endif()
