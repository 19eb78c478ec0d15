// Console text into the log view the way the monitor thread sends it: from
// a worker thread, chunks of up to 1008 bytes in colour runs, the view held
// near 20479 characters by trimming its head, all queued to the UI thread. Prints the rate reached as a
// ratio to 200 KB/s, the most a module's console sends.
//   QT_QPA_PLATFORM=offscreen bench_log_view [seconds]
#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/control_ids.h"
#include "gui/main_dialog.h"

namespace {
constexpr double console_peak = 200.0 * 1024;  // bytes per second

std::string console_chunk()
{
    std::string s;
    while (s.size() + 60 < 1008) s += "[I] wifi: scan done, 12 aps found, rssi -41 dBm  中文日志\r\n";
    return s;
}
}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    MainDialog dialog{StartOptions{[](Window*) {}}};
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
    std::fflush(nullptr);
    std::quick_exit(0);
}
