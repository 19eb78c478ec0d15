# The fields show their texts whole in English too (in Chinese: app_gui_test).
if(TARGET quellport_gui)
    quellport_test(gui_text_fit_en_test
        SOURCES ${TEST_DIR}/english_main.cpp ${TEST_DIR}/text_fit_test.cpp
        LIBS quellport_gui Qt6::Test
        LABELS gui)
endif()
