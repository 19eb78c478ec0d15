# The headless commands as programs: the same diagnosis and exit status in
# at, conf and flash; conf and at on many simulated modules at once.
if(TARGET quellport_sim AND TARGET quellport)
    quellport_test(headless_ports_test SOURCES ${TEST_DIR}/headless_ports_test.cpp LIBS quellport_sim LABELS e2e)
    target_compile_definitions(headless_ports_test PRIVATE QUELLPORT_BINARY="$<TARGET_FILE:quellport>")
    add_dependencies(headless_ports_test quellport)
endif()
if(TARGET quellport_sim)
    quellport_test(conf_many_test SOURCES ${TEST_DIR}/conf_many_test.cpp LIBS quellport_sim LABELS e2e threads)
endif()
