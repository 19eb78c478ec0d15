// The help dialog: a fixed text and "确认". The main dialog is disabled
// while it shows; both "确认" and the close box enable it again.
#pragma once

#include <QDialog>

#include "core/text.h"

class QKeyEvent;

// The help text, lines separated by CR LF.
extern const Text help_text;

class HelpDialog : public QDialog {
    Q_OBJECT

public:
    // A window of its own (no owner); main is enabled when it ends.
    explicit HelpDialog(QWidget* main);
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* main_;
};
