// Behaviours of single controls beyond their standard ones: the tool tips of
// three configuration edits and of the download's four options, the port
// list that refills itself when clicked, four check boxes that switch an
// edit, and the keys of the log view and the command line (with its
// history and backward search).
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <map>

#include "terminal/command_line.h"

class MainDialog;

// The tool tip window: wraps its text at max_width, or at the width of
// the screen when that is less.
class TipWindow : public QLabel {
public:
    static constexpr int max_width = 666;
    TipWindow();
    // Shows text below and right of the cursor (global coordinates), moved
    // left where it would pass the screen's right edge and put above the
    // cursor where it would pass the bottom: never cut off by an edge.
    void show_text(const QString& text, QPoint cursor);
};

class ControlBehaviours : public QObject {
public:
    // The mouse must rest this long on a control before its tip shows.
    static constexpr std::chrono::milliseconds tip_initial_delay{100};
    // A tip shows at most this long.
    static constexpr std::chrono::milliseconds tip_auto_pop{10000};

    // Makes the tool tip window.
    explicit ControlBehaviours(MainDialog& dialog);
    // Installs the behaviours on their controls.
    void install();

    // The command line's lines are read from and kept in the file at path
    // from now on (the program's start does this; tests choose their file).
    void keep_command_history(const char* path);
    const CommandHistory& command_history() const { return command_history_; }

    TipWindow& tip_window() { return tip_; }
    const QTimer& tip_hide_timer() const { return hide_timer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool tip_event(QWidget* control, QEvent* event);
    void show_pending_tip();
    void hide_tip();
    bool command_key(QEvent* event);

    MainDialog& dialog_;
    TipWindow tip_;
    QTimer show_timer_;
    QTimer hide_timer_;
    QPointer<QWidget> tip_control_;  // the control whose tip is pending or shown
    QPoint tip_pos_;
    std::map<QObject*, QString> tips_;      // control -> tip text
    std::map<QObject*, int> switched_by_;   // check box -> ID of the edit it switches
    QObject* port_list_ = nullptr;
    QObject* log_view_ = nullptr;
    QObject* command_line_ = nullptr;
    CommandHistory command_history_;  // the command line's history and search
};
