// The window's firmware download: "启动升级" takes its settings from the
// window (the chosen image, the reset and erase boxes, the download rate),
// and the running console runs it on its own thread, showing every event as
// the status line's text or a message box.
#pragma once

#include <string>

#include "app/window_console.h"
#include "core/download_rate.h"
#include "core/window_ops.h"
#include "terminal/console_session.h"
#include "upgrade/upgrade.h"

// The window's choices of a download, as "启动升级" found them.
struct WindowChoice {
    std::string image;
    ResetMode reset = ResetMode::at;
    bool erase_all = false;
    int download_rate = default_download_rate;
};
// Read on the UI thread.
WindowChoice window_choice(Window& window, const WindowConsole& console);

struct WindowDownloadRun {
    Outcome outcome;
    DownloadReturn back;
};
// On the console's thread: the image checked, then the download on the
// console's port. The port goes to it only for an image that can be sent;
// for a file without an image header the window asks whether to send it
// all the same (No unless the user says Yes).
WindowDownloadRun run_window_download(Window& window, const WindowChoice& choice, const ConsoleLoan& loan);

// The download as the window asks for it now, for the running console.
ConsoleDownload window_download(Window& window, const WindowConsole& console);
