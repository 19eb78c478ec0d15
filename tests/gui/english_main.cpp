// Test main of GUI tests that run with the window in English: the language is
// installed before any dialog is made, as the program does.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "gui/translation.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (!install_language("en")) return 3;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
