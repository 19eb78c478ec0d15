// A stand-in for quellport in the replacement test: the same update check
// (not silent) and the same helper mode, with the in-memory window instead
// of the Qt dialog, so that a copy of it can be replaced in a temporary
// folder without a display. Status texts go to standard output, the
// helper's notices to standard error.
//
// With --close-while-downloading the check runs on a worker thread, and
// once the download has begun the process ends as closing the window ends
// it (std::quick_exit with the worker still running, gui/run_app.cpp).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "tests/support/waiting.h"
#include "update/self_replace.h"
#include "update/update_check.h"

namespace {
constexpr std::string_view close_while_downloading = "--close-while-downloading";
constexpr int exit_no_download = 3;
}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == replace_helper_flag)
        return replace_helper_main(argc - 1, argv + 1, [](const Message& text, NoticeKind kind) {
            std::fprintf(stderr, "%s: %s\n", kind == NoticeKind::error ? "error" : "information",
                         render(text, Language::zh).c_str());
        });
    const bool close_early = argc > 1 && std::string_view(argv[1]) == close_while_downloading;
    static HeadlessWindow window;
    static std::atomic<bool> downloading{false};
    window.on_set_text = [](int id, const std::string& text) {
        if (id != idc::status) return;
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        if (text.starts_with("新版本已下载")) downloading = true;
    };
    // A check from the button, which downloads.
    static std::atomic<int> not_first{0};
    if (!close_early) {
        update_thread(window, not_first);
        return 0;
    }
    std::thread([] { update_thread(window, not_first); }).detach();
    if (!wait_until([] { return downloading.load(); })) return exit_no_download;
    std::fflush(nullptr);
    std::quick_exit(0);
}
