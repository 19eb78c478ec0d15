# Firmware download speed against the simulated module with wire pacing.
if(TARGET quellport_sim)
    add_executable(download_bench ${BENCH_DIR}/download_bench.cpp)
    target_link_libraries(download_bench PRIVATE quellport_app quellport_sim)
endif()
