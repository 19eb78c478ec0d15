# The dialog's Messages, and the console's, in each language it can start
# in, each under a Chinese and an English locale: the dialog's language is
# the one chosen at its start, never the locale's.
if(TARGET quellport_gui)
    foreach(subject messages console_messages)
        foreach(language zh en)
            set(test_main ${TEST_DIR}/gui_main.cpp)
            if(language STREQUAL "en")
                set(test_main ${TEST_DIR}/english_main.cpp)
            endif()
            set(name gui_${subject}_${language}_test)
            add_executable(${name} ${test_main} ${TEST_DIR}/${subject}_test.cpp)
            set_property(GLOBAL APPEND PROPERTY quellport_test_programs "$<TARGET_FILE:${name}>")
            target_link_libraries(${name} PRIVATE quellport_gui Qt6::Test GTest::gtest)
            foreach(locale zh_CN en_US)
                gtest_discover_tests(${name}
                    TEST_PREFIX "${language}."
                    TEST_SUFFIX ".${locale}"
                    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=${locale}.UTF-8" LABELS gui
                    DISCOVERY_TIMEOUT 60)
            endforeach()
        endforeach()
    endforeach()
endif()
