// A stand-in for quellport in the replacement test: the same update check
// (not silent) and the same helper mode, with the in-memory window instead
// of the Qt dialog, so that a copy of it can be replaced in a temporary
// folder without a display. Status texts go to standard output, the
// helper's notices to standard error.
#include <cstdio>
#include <string_view>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "core/state.h"
#include "update/self_replace.h"
#include "update/update_check.h"

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == replace_helper_flag)
        return replace_helper_main(argc - 1, argv + 1, [](std::string_view text, NoticeKind kind) {
            std::fprintf(stderr, "%s: %.*s\n", kind == NoticeKind::error ? "error" : "information",
                         static_cast<int>(text.size()), text.data());
        });
    HeadlessWindow window;
    window.on_set_text = [](int id, const std::string& text) {
        if (id == idc::status) std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    };
    firstrun = 0;
    update_thread_entry(&window);
    return 0;
}
