// The real main dialog, shown on screen, for the GUI tests.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <ostream>

#include "gui/main_dialog.h"
#include "tests/support/pty_port.h"

// Runs the event loop until pred holds or a generous bound has passed.
template <typename Pred>
bool spin_until(Pred pred, std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > bound.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class GuiTest : public ::testing::Test {
protected:
    // Stands in for the update check so that no thread outlives the dialog
    // of a test; it records the window it was started with.
    static void record_update_check(Window& window, std::atomic<int>&) { update_check_window = &window; }
    static inline std::atomic<Window*> update_check_window{nullptr};

    GuiTest()
    {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    template <typename T>
    T* get(int id)
    {
        T* w = qobject_cast<T*>(dialog.control(id));
        EXPECT_NE(w, nullptr) << "control " << id;
        return w;
    }

    WindowSize outer() const { return {dialog.width() + frame_extra.w, dialog.height() + frame_extra.h}; }

    // The only serial device the dialog finds: COM201.
    PtyPort port{"ttyACM0"};
    MainDialog dialog{StartOptions{record_update_check}};
};

inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

inline void PrintTo(const WindowSize& s, std::ostream* os)
{
    *os << s.w << " x " << s.h;
}
