# The image headers of a firmware file; images also made by the simulator's builder.
quellport_test(image_header_test SOURCES ${TEST_DIR}/image_header_test.cpp LIBS quellport_sim)
quellport_fuzz(image_header_fuzz SOURCES ${TEST_DIR}/image_header_fuzz.cpp)
