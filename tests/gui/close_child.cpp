// A quellport whose window is closed while worker threads still call its
// window operations: the serial monitor on a live pseudo-terminal and a
// thread that calls operations in a loop. Run by close_test.cpp; it must
// end with status 0, neither crash nor hang.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <thread>

#include "core/control_ids.h"
#include "gui/main_dialog.h"
#include "gui/run_app.h"
#include "tests/support/pty_port.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PtyPort module("ttyUSB0");
    MainDialog dialog{StartOptions{[](Window*) {}}};
    std::atomic<long> calls{0};

    std::thread([&module] {
        for (;;) module.send("[I] console line\r\n");
    }).detach();
    std::thread([&dialog, &calls] {
        for (;;) {
            dialog.set_text(idc::net_status, "busy");
            dialog.append(idc::net_rx_view, "tick\r\n");
            if (dialog.text_length(idc::net_rx_view) > 20479) dialog.delete_head(idc::net_rx_view, 300);
            dialog.check_state(idc::save_log);
            ++calls;
        }
    }).detach();

    QTimer close_when_busy;
    QObject::connect(&close_when_busy, &QTimer::timeout, [&] {
        if (calls > 500 && dialog.text_length(idc::log_view) > 0) dialog.close();
    });
    QTimer::singleShot(0, [&] {
        static_cast<QPushButton*>(dialog.control(idc::open_port))->click();
        close_when_busy.start(5);
    });
    run_until_closed(app, dialog);
}
