# quellport conf and at against modules that send escape sequences and
# forged verdicts, played by the test on pseudo-terminals.
quellport_test(conf_hostile_test SOURCES ${TEST_DIR}/conf_hostile_test.cpp LABELS e2e threads)
