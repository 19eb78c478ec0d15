# How fast the Qt log view takes console text from a worker thread, and how
# soon it answers a key with hostile find and filter patterns under a flood.
if(TARGET quellport_gui)
    add_executable(bench_log_view ${BENCH_DIR}/log_view_bench.cpp)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(bench_log_view PRIVATE quellport_gui Qt6::Test)
endif()
