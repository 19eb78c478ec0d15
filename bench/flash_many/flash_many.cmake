# Many modules at once against one alone, at 2 000 000 baud with wire pacing.
if(TARGET quellport_sim)
    add_executable(flash_many_bench ${BENCH_DIR}/flash_many_bench.cpp)
    target_link_libraries(flash_many_bench PRIVATE quellport_app quellport_sim)
endif()
