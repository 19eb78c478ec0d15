# The program's top without a window system: the command table and quellport flash.
quellport_test(app_dispatch_test SOURCES ${TEST_DIR}/dispatch_test.cpp LABELS threads)
if(TARGET quellport_sim)
    quellport_test(flash_cli_test SOURCES ${TEST_DIR}/flash_cli_test.cpp LIBS quellport_sim LABELS e2e threads)
    if(TARGET quellport)
        target_compile_definitions(flash_cli_test PRIVATE QUELLPORT_BINARY="$<TARGET_FILE:quellport>")
        add_dependencies(flash_cli_test quellport)
    endif()
endif()
