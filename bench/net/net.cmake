# Network panel throughput: socat feeds a TCP server of the panel in the real
# dialog with the network panel shown (bench/net/run starts Xvfb), beside
# socat into /dev/null and socat into xterm in the same run.
if(TARGET quellport_gui)
    add_executable(net_bench ${BENCH_DIR}/net_bench.cpp)
    target_link_libraries(net_bench PRIVATE quellport_gui)
endif()
