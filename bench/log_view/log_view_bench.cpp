// Console text into the log view the way the monitor thread sends it: from
// a worker thread, chunks of up to 1008 bytes in colour runs, the view held
// near 20479 characters by trimming its head, all queued to the UI thread. Prints the rate reached as a
// ratio to 200 KB/s, the most a module's console sends.
// Then the answer to input with the find bar and a filter window open on
// patterns that a backtracking matcher takes seconds over (650 lines of 30
// "a" and a "!", more arriving all the while): the longest a posted key
// waited, as a ratio to 100 ms, the most the window may take.
//   QT_QPA_PLATFORM=offscreen bench_log_view [seconds]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/control_ids.h"
#include "gui/filter_window.h"
#include "gui/log_view.h"
#include "gui/main_dialog.h"

namespace {
constexpr double console_peak = 200.0 * 1024;  // bytes per second

std::string console_chunk()
{
    std::string s;
    while (s.size() + 60 < 1008) s += "[I] wifi: scan done, 12 aps found, rssi -41 dBm  中文日志\r\n";
    return s;
}

// Milliseconds until a key posted to w is handled.
double answer_ms(QWidget* w)
{
    struct Seen : QObject {
        bool key = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            key = key || e->type() == QEvent::KeyPress;
            return false;
        }
    } seen;
    w->installEventFilter(&seen);
    QElapsedTimer t;
    t.start();
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier));
    while (!seen.key) QApplication::processEvents();
    w->removeEventFilter(&seen);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

void answer_under_hostile_patterns(double seconds)
{
    constexpr double answer_bound_ms = 100;
    LogView view(LogView::Bars::always, nullptr);
    view.resize(800, 400);
    view.enable_tools();
    view.show();
    const std::string line = std::string(30, 'a') + "!\n";
    std::string lines;
    for (int i = 0; i < 650; ++i) lines += line;
    view.append_bytes(lines);
    FilterWindow* filter = view.open_filter();
    auto* filter_text = filter->findChild<QLineEdit*>();
    view.open_find();
    auto* find_text = view.find_bar()->findChild<QLineEdit*>();
    for (QCheckBox* box : view.find_bar()->findChildren<QCheckBox*>()) box->setChecked(box->text() == QString::fromUtf8("正则表达式"));
    for (QCheckBox* box : filter->findChildren<QCheckBox*>()) box->setChecked(true);
    QTimer flood;  // 100 lines a second and more: 20 every 5 ms
    QObject::connect(&flood, &QTimer::timeout, [&] {
        view.trim_head(view_limit, 3 * 20 * static_cast<int>(line.size()));
        for (int i = 0; i < 20; ++i) view.append_bytes(line);
    });
    flood.start(5);
    for (const char* pattern : {"(a+)+\\z", "(.*a){25}", "(a|aa)+\\z"}) {
        double longest = 0;
        for (QLineEdit* box : {find_text, filter_text}) {
            box->clear();
            for (char c : std::string(pattern)) {
                QElapsedTimer t;
                t.start();
                QTest::keyClicks(box, QString(QChar(c)));
                longest = std::max(longest, static_cast<double>(t.nsecsElapsed()) / 1e6);
            }
        }
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < seconds * 1000 / 3) {
            longest = std::max({longest, answer_ms(find_text), answer_ms(filter_text)});
            QApplication::processEvents();
        }
        std::printf("find and filter on %-10s under a flood: longest answer to a key %.1f ms, %.2f x the %.0f ms bound\n",
                    pattern, longest, longest / answer_bound_ms, answer_bound_ms);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    MainDialog dialog{StartOptions{[](Window&, std::atomic<int>&) {}}};
    dialog.show();

    std::atomic<long long> bytes{0};
    std::thread worker([&] {
        const std::string chunk = console_chunk();
        const std::size_t third = chunk.size() / 3;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const int n = static_cast<int>(chunk.size());
            dialog.trim_head(idc::log_view, view_limit, 3 * n);
            dialog.append(idc::log_view, std::string_view(chunk).substr(0, third), rgb(0, 0, 0));
            dialog.append(idc::log_view, std::string_view(chunk).substr(third, third), rgb(255, 0, 0));
            dialog.append(idc::log_view, std::string_view(chunk).substr(2 * third), rgb(0, 0, 255));
            dialog.scroll_to_end(idc::log_view);
            bytes += n;
        }
        QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    });
    const auto start = std::chrono::steady_clock::now();
    app.exec();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    worker.join();
    const double rate = static_cast<double>(bytes) / elapsed;
    std::printf("log view: %.0f KB/s from a worker thread, %.1f x the console's 200 KB/s\n", rate / 1024,
                rate / console_peak);
    answer_under_hostile_patterns(seconds);
    std::fflush(nullptr);
    std::quick_exit(0);
}
