# Module configuration chains against the simulated module with wire pacing.
if(TARGET quellport_sim)
    add_executable(atconf_bench ${BENCH_DIR}/atconf_bench.cpp)
    target_link_libraries(atconf_bench PRIVATE quellport_app quellport_sim)
endif()
