quellport_test(download_texts_test SOURCES ${TEST_DIR}/download_texts_test.cpp)
