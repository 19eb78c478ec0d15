# The module configuration over AT: the exchange on a pseudo-terminal, the
# chains and quellport conf / at against the simulated module.
quellport_test(at_exchange_test SOURCES ${TEST_DIR}/at_exchange_test.cpp LABELS threads)
quellport_test(scripted_module_test SOURCES ${TEST_DIR}/scripted_module_test.cpp LABELS threads)
quellport_test(stopped_chain_test SOURCES ${TEST_DIR}/stopped_chain_test.cpp LABELS threads)
quellport_test(chain_texts_test SOURCES ${TEST_DIR}/chain_texts_test.cpp)
if(TARGET quellport_sim)
    quellport_test(read_conf_test SOURCES ${TEST_DIR}/read_conf_test.cpp LIBS quellport_sim LABELS e2e threads)
endif()
if(TARGET quellport_sim)
    quellport_test(write_conf_test SOURCES ${TEST_DIR}/write_conf_test.cpp LIBS quellport_sim LABELS e2e threads)
endif()
if(TARGET quellport_sim)
    quellport_test(conf_cli_test SOURCES ${TEST_DIR}/conf_cli_test.cpp LIBS quellport_sim LABELS e2e threads)
    if(TARGET quellport)
        target_compile_definitions(conf_cli_test PRIVATE QUELLPORT_BINARY="$<TARGET_FILE:quellport>")
        add_dependencies(conf_cli_test quellport)
        quellport_test(stopped_run_test SOURCES ${TEST_DIR}/stopped_run_test.cpp LIBS quellport_sim LABELS e2e threads)
        target_compile_definitions(stopped_run_test PRIVATE QUELLPORT_BINARY="$<TARGET_FILE:quellport>")
        add_dependencies(stopped_run_test quellport)
    endif()
endif()
if(TARGET quellport_sim AND TARGET quellport_gui)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    quellport_test(panel_gui_test
        SOURCES ${PROJECT_SOURCE_DIR}/tests/gui/gui_main.cpp ${TEST_DIR}/panel_gui_test.cpp
        LIBS quellport_gui quellport_sim Qt6::Test
        LABELS gui e2e)
endif()
