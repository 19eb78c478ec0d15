# The simulator's own tests. Their names start with "sim." so that
# ctest -R sim picks them all. Each runs the simulator's thread, so all are
# labelled "threads" (also run under ThreadSanitizer); a second label is not
# given because gtest_discover_tests splits a label list into properties.
function(sim_test name source)
    add_executable(${name} ${TEST_DIR}/${source})
    target_link_libraries(${name} PRIVATE quellport_sim GTest::gtest_main ${ARGN})
    set_property(GLOBAL APPEND PROPERTY quellport_test_programs "$<TARGET_FILE:${name}>")
    gtest_discover_tests(${name}
        TEST_PREFIX "sim."
        PROPERTIES LABELS threads
        DISCOVERY_TIMEOUT 60)
endfunction()

sim_test(sim_at_firmware_test at_firmware_test.cpp)
sim_test(sim_bootloader_test bootloader_test.cpp)
sim_test(sim_peer_transfer_test peer_transfer_test.cpp)
sim_test(sim_line_test line_test.cpp)
sim_test(sim_restart_test restart_test.cpp)
sim_test(sim_program_test program_test.cpp)
target_compile_definitions(sim_program_test PRIVATE SIM_PROGRAM="$<TARGET_FILE:quellport-sim>")
add_dependencies(sim_program_test quellport-sim)
# The simulator's sources are compiled into the fuzz target itself, so that
# the fuzzer's coverage instrumentation reaches them.
set(sim_src ${PROJECT_SOURCE_DIR}/sim)
quellport_fuzz(sim_input_fuzz SECONDS 30
    SOURCES ${TEST_DIR}/input_fuzz.cpp ${sim_src}/at_config.cpp ${sim_src}/bootloader.cpp
            ${sim_src}/console_text.cpp ${sim_src}/crc.cpp ${sim_src}/firmware.cpp
            ${sim_src}/image_format.cpp)
