# Network panel throughput: socat feeds a TCP server of the panel on loopback
# with text display on, beside socat into /dev/null; the real dialog
# (offscreen) shows it when the Qt window is built, else the headless window.
add_executable(net_bench ${BENCH_DIR}/net_bench.cpp)
target_link_libraries(net_bench PRIVATE quellport_app)
if(TARGET quellport_gui)
    target_link_libraries(net_bench PRIVATE quellport_gui)
    target_compile_definitions(net_bench PRIVATE QUELLPORT_BENCH_QT)
endif()
