# The layering of the source folders, read from their include lines.
quellport_test(layers_test SOURCES ${TEST_DIR}/layers_test.cpp)
