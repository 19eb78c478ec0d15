# Console throughput: the simulator floods console text into the monitor
# thread with logging and colouring on; the real dialog (offscreen) shows it
# when the Qt window is built, else the headless window.
add_executable(console_bench ${BENCH_DIR}/console_bench.cpp)
target_link_libraries(console_bench PRIVATE quellport_app quellport_sim)
if(TARGET quellport_gui)
    target_link_libraries(console_bench PRIVATE quellport_gui)
    target_compile_definitions(console_bench PRIVATE QUELLPORT_BENCH_QT)
endif()
