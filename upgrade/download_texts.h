// The texts the window shows for the download's events: today's status
// line and message boxes, event by event, as Messages of the catalogue
// (upgrade/upgrade_texts.h). The headless front ends show the same
// Messages, from the same events, in their language.
#pragma once

#include <string>

#include "core/message.h"
#include "core/window_ops.h"
#include "upgrade/download_events.h"

enum class ShownWhere { nowhere, status, box };

struct ShownMessage {
    using Where = ShownWhere;
    Where where = Where::nowhere;
    Message message;
    bool operator==(const ShownMessage&) const = default;
};

// The same, rendered in one language.
struct ShownText {
    using Where = ShownWhere;
    Where where = Where::nowhere;
    std::string text;
    bool operator==(const ShownText&) const = default;
};

// What the window shows for event: a status text, a message box, or
// nothing (a resend, a phase without a text, an outcome that a message box
// or nothing at all reports).
ShownMessage shown_message(const DownloadEvent& event);
// The reset option that advice names, as the user is to tick it; empty for none.
Text reset_advice_text(ResetAdvice advice);
ShownText shown_text(const DownloadEvent& event, Language language = Language::zh);

// Shows every event on the window's status line (idc::status) or as a
// message box, in the window's language.
class WindowStatusObserver : public DownloadObserver {
public:
    explicit WindowStatusObserver(Window& window) : window_(window) {}
    void on_event(const DownloadEvent& event) override;

private:
    Window& window_;
};
