quellport_test(hex_text_test SOURCES ${TEST_DIR}/hex_text_test.cpp)
quellport_fuzz(hex_text_fuzz SOURCES ${TEST_DIR}/hex_text_fuzz.cpp SECONDS 30)
quellport_test(hex_view_test SOURCES ${TEST_DIR}/hex_view_test.cpp)
