// The texts the window shows for the download's events: today's status
// line and message boxes, event by event. The headless single-port front
// end prints the same texts, from the same events.
#pragma once

#include <string>

#include "core/window_ops.h"
#include "upgrade/download_events.h"

struct ShownText {
    enum class Where { nowhere, status, box };
    Where where = Where::nowhere;
    std::string text;
    bool operator==(const ShownText&) const = default;
};

// What the window shows for event: a status text, a message box, or
// nothing (a resend, a phase without a text, an outcome that a message box
// or nothing at all reports).
ShownText shown_text(const DownloadEvent& event);

// Shows every event on the window's status line (idc::status) or as a message box.
class WindowStatusObserver : public DownloadObserver {
public:
    explicit WindowStatusObserver(Window& window) : window_(window) {}
    void on_event(const DownloadEvent& event) override;

private:
    Window& window_;
};
