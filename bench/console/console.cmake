# Console cost: the real dialog on an X server (bench/console/run starts
# Xvfb) and CuteCom in the same run, fed by a module on a pseudo-terminal.
if(TARGET quellport_gui)
    add_executable(console_bench ${BENCH_DIR}/console_bench.cpp)
    target_link_libraries(console_bench PRIVATE quellport_gui)
endif()
