// An editable rich edit of the main dialog: the command line and the network
// panel's send area. Appended bytes are decoded with the control's code page
// and added at the end in the current append colour. The log views are
// LogView (gui/log_view.h).
#pragma once

#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <string_view>

#include "core/text_decoder.h"
#include "core/window_ops.h"

class RichEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    enum class Style { command_line, input };
    RichEdit(Style style, QWidget* parent);

    void append_bytes(std::string_view bytes);
    void set_append_colour(Rgb colour);
    // Characters as positions of the text: a line break counts as one.
    int length() const;
    // Removes the first count characters; count < 0 removes all.
    void delete_head(int count);
    // Over limit characters: removes the first max(count, length - limit).
    void trim_head(int limit, int count);
    // The text with "\n" line breaks.
    QString plain_text() const;
    void replace_text(const QString& text);
    void select_range(int start, int end);
    bool set_code_page(CodePage page);
    void scroll_to_end();

private:
    TextDecoder decoder_;
    QTextCharFormat format_;
};
