// A rich edit of the main dialog: the log view, the command line and the
// network panel's two views. Appended bytes are decoded with the control's
// code page and added at the end in the current append colour, without
// re-laying out the text already there.
#pragma once

#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTimer>
#include <chrono>
#include <string>
#include <string_view>

#include "core/text_decoder.h"
#include "core/window_ops.h"

class RichEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    enum class Style { log_view, command_line, view, input };
    RichEdit(Style style, QWidget* parent);

    void append_bytes(std::string_view bytes);
    void set_append_colour(Rgb colour);
    // Characters as positions of the text: a line break counts as one.
    int length() const;
    // Removes the first count characters; count < 0 removes all.
    void delete_head(int count);
    // The text with "\n" line breaks.
    QString plain_text() const;
    void replace_text(const QString& text);
    void select_range(int start, int end);
    bool set_code_page(CodePage page);
    void scroll_to_end();

private:
    // While text streams in, the view is repainted at most once per this
    // period rather than once per append (a paint costs far more than an
    // append).
    static constexpr std::chrono::milliseconds repaint_period{20};
    void hold_repaint();

    QTimer repaint_timer_;
    TextDecoder decoder_;
    QTextCharFormat format_;
};
