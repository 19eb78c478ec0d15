# How fast the Qt log view takes console text from a worker thread.
if(TARGET quellport_gui)
    add_executable(bench_log_view ${BENCH_DIR}/log_view_bench.cpp)
    target_link_libraries(bench_log_view PRIVATE quellport_gui)
endif()
