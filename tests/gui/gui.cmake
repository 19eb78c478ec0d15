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
            ${TEST_DIR}/behaviours_test.cpp
            ${TEST_DIR}/commands_test.cpp
            ${TEST_DIR}/window_ops_test.cpp
            ${TEST_DIR}/text_fit_test.cpp
            ${TEST_DIR}/log_view_test.cpp
            ${TEST_DIR}/find_filter_test.cpp
            ${TEST_DIR}/net_panel_test.cpp
        LIBS quellport_gui quellport_sim Qt6::Test
        LABELS gui)
endif()

if(TARGET quellport_gui)
    add_executable(app_close_child ${TEST_DIR}/close_child.cpp)
    target_link_libraries(app_close_child PRIVATE quellport_gui)
    quellport_test(app_close_test
        SOURCES ${TEST_DIR}/close_test.cpp
        LABELS gui)
    target_compile_definitions(app_close_test PRIVATE
        CLOSE_CHILD="$<TARGET_FILE:app_close_child>"
        QUELLPORT_BIN="$<TARGET_FILE:quellport>")
    add_dependencies(app_close_test app_close_child quellport)

    quellport_test(app_options_test SOURCES ${TEST_DIR}/options_test.cpp LABELS gui)
    target_compile_definitions(app_options_test PRIVATE
        QUELLPORT_BIN="$<TARGET_FILE:quellport>"
        QUELLPORT_VERSION="${PROJECT_VERSION}")
    add_dependencies(app_options_test quellport)
endif()

# The window in English; its own main installs the language first. Under a
# Chinese and an English locale: the window's language decides, never the
# locale.
if(TARGET quellport_gui)
    add_executable(gui_language_test ${TEST_DIR}/english_main.cpp ${TEST_DIR}/language_test.cpp)
    set_property(GLOBAL APPEND PROPERTY quellport_test_programs "$<TARGET_FILE:gui_language_test>")
    target_link_libraries(gui_language_test PRIVATE quellport_gui Qt6::Test GTest::gtest)
    foreach(locale zh_CN en_US)
        gtest_discover_tests(gui_language_test
            TEST_SUFFIX ".${locale}"
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=${locale}.UTF-8" LABELS gui
            DISCOVERY_TIMEOUT 60)
    endforeach()
endif()
# Every text of the program is a catalogue entry with both languages.
if(QUELLPORT_GUI)
    add_test(NAME texts_in_both_languages COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/check-texts)
endif()

# The network panel's texts in the window in English, under a Chinese and
# an English locale: the window's language decides, never the locale.
if(TARGET quellport_gui)
    add_executable(gui_net_language_test ${TEST_DIR}/english_main.cpp ${TEST_DIR}/net_language_test.cpp)
    set_property(GLOBAL APPEND PROPERTY quellport_test_programs "$<TARGET_FILE:gui_net_language_test>")
    target_link_libraries(gui_net_language_test PRIVATE quellport_gui Qt6::Test GTest::gtest)
    foreach(locale zh_CN en_US)
        gtest_discover_tests(gui_net_language_test
            TEST_SUFFIX ".${locale}"
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=${locale}.UTF-8" LABELS gui
            DISCOVERY_TIMEOUT 60)
    endforeach()
endif()
