quellport_test(net_receiver_test SOURCES ${TEST_DIR}/receiver_test.cpp LABELS threads e2e)
quellport_test(net_sender_test SOURCES ${TEST_DIR}/sender_test.cpp LABELS threads e2e)
quellport_test(net_texts_test SOURCES ${TEST_DIR}/net_texts_test.cpp)
