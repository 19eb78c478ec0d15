# The module configuration over AT: the exchange on a pseudo-terminal, the
# chains and quellport conf / at against the simulated module.
quellport_test(at_exchange_test SOURCES ${TEST_DIR}/at_exchange_test.cpp LABELS threads)
if(TARGET quellport_sim)
    quellport_test(read_conf_test SOURCES ${TEST_DIR}/read_conf_test.cpp LIBS quellport_sim LABELS e2e threads)
endif()
if(TARGET quellport_sim)
    quellport_test(write_conf_test SOURCES ${TEST_DIR}/write_conf_test.cpp LIBS quellport_sim LABELS e2e threads)
endif()
