quellport_test(display_test SOURCES ${TEST_DIR}/display_test.cpp)
# The pipeline's own sources are built into the target, so that the sanitizers
# of the fuzz build watch its buffers too.
quellport_fuzz(display_fuzz SOURCES ${TEST_DIR}/display_fuzz.cpp ${PROJECT_SOURCE_DIR}/terminal/display.cpp
               ${PROJECT_SOURCE_DIR}/serial/hex_view.cpp ${PROJECT_SOURCE_DIR}/core/text_search.cpp SECONDS 60)
