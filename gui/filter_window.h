// A window beside the console that shows only the lines of a log view that
// match a text or a regular expression, in their colours and with their
// arrival times as the view shows them: the lines the view keeps when the
// pattern is set, then live. Esc closes it. A line is
// matched once it is complete, so a line that came in several reads is
// matched (and shown) once, whole. Lines are matched as they come, for at
// most a slice of time in each turn of the event loop (core/line_filter.h),
// so that the window answers input whatever the pattern. The window keeps
// its own text to a limit and has copy and clear; several may be open at
// once.
#pragma once

#include <QTimer>
#include <QWidget>
#include <vector>

#include "core/line_filter.h"
#include "gui/log_view.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class FilterWindow : public QWidget {
    Q_OBJECT

public:
    // Follows source while both live; source owns the window.
    explicit FilterWindow(LogView* source);
    LogView& view() { return *view_; }
    void set_pattern(const QString& text, bool regex);
    void set_limit(int characters);
    // True while lines wait to be matched.
    bool filtering() const { return filter_.pending(); }

private:
    void take_lines(const std::vector<const StoredLine*>& lines);
    void match_slice();
    // Appends a line that matched; shown becomes true.
    void show_match(const LineFilter::Matched& line, bool& shown);
    void update_pattern();

    QLineEdit* text_;
    QCheckBox* regex_;
    QSpinBox* limit_;
    QLabel* problem_;
    LogView* view_;
    LogView* source_;
    LineFilter filter_;
    QTimer slice_timer_;  // the next slice, while lines wait
};
