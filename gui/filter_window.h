// A window beside the console that shows, live, only the lines of a log view
// that match a text or a regular expression, in their colours. A line is
// matched once it is complete, so a line that came in several reads is
// matched (and shown) once, whole. The window keeps its own text to a limit
// and has copy and clear; several may be open at once.
#pragma once

#include <QWidget>

#include "gui/find_bar.h"
#include "gui/log_view.h"

class QCheckBox;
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

private:
    void take_line(const QString& text, const std::vector<LogView::ColourRun>& runs);
    void update_pattern();

    QLineEdit* text_;
    QCheckBox* regex_;
    QSpinBox* limit_;
    LogView* view_;
    TextPattern pattern_;
};
