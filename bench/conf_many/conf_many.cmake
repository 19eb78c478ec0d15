# "quellport conf --read" on eight modules at once against one alone.
if(TARGET quellport_sim)
    add_executable(conf_many_bench ${BENCH_DIR}/conf_many_bench.cpp)
    target_link_libraries(conf_many_bench PRIVATE quellport_app quellport_sim)
endif()
