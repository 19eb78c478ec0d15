# Tests of the real Qt dialog (offscreen platform).
if(TARGET quellport_gui)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    # gui_main.cpp brings its own main (with a QApplication), so the
    # linker takes no main from gtest_main.
    quellport_test(app_gui_test
        SOURCES
            ${TEST_DIR}/gui_main.cpp
            ${TEST_DIR}/startup_test.cpp
            ${TEST_DIR}/layout_test.cpp
        LIBS quellport_gui Qt6::Test
        LABELS gui)
endif()
