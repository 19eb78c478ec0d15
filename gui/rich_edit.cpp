/*
 * Decodes incoming bytes and inserts the text at the document's end, and cuts, replaces or selects
 * text by position. Inserted and replacing text share one format, whose foreground the append
 * colour sets. Positions are UTF-16 units, so an emoji counts as at least two.
 */
#include "gui/rich_edit.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
QColor to_qcolor(Rgb c)
{
    // Red is the low byte: 0x0080FF gives red 255, green 128, blue 0.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
}  // namespace

RichEdit::RichEdit(Style style, QWidget* parent) : QPlainTextEdit(parent)
{
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    format_.setForeground(Qt::black);
    switch (style) {
    case Style::command_line:
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
        document()->setDocumentMargin(1);
        break;
    case Style::input:
        break;
    }
}

void RichEdit::append_bytes(std::string_view bytes)
{
    std::string text = decoder_.decode(bytes);
    if (text.empty()) return;
    // A cursor of its own leaves the user's selection unreplaced.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), format_);
}

void RichEdit::set_append_colour(Rgb colour)
{
    format_.setForeground(to_qcolor(colour));
}

int RichEdit::length() const
{
    return document()->characterCount() - 1;  // less the final paragraph end
}

void RichEdit::delete_head(int count)
{
    if (count < 0) {
        replace_text({});
        return;
    }
    if (count == 0) return;
    QTextCursor head(document());
    head.setPosition(std::min(count, length()), QTextCursor::KeepAnchor);
    head.removeSelectedText();
}

void RichEdit::trim_head(int limit, int count)
{
    const int n = length();
    // With limit 1000 and count 200, a length of 1100 loses 200, one of 1500 loses 500.
    if (n > limit) delete_head(std::max(count, n - limit));
}

QString RichEdit::plain_text() const
{
    QString s = document()->toRawText();
    // Each separator becomes one character, so positions still match the document.
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    s.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return s;
}

void RichEdit::replace_text(const QString& text)
{
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.insertText(text, format_);
}

void RichEdit::select_range(int start, int end)
{
    int last = length();
    QTextCursor c(document());
    c.setPosition(start < 0 ? last : std::min(start, last));
    // Start 0 with end -1 selects everything; equal values only place the caret.
    if (end != start) c.setPosition(end < 0 ? last : std::min(end, last), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

bool RichEdit::set_code_page(CodePage page)
{
    // A refused page leaves the text standing; an accepted one empties it.
    if (!decoder_.set_code_page(page)) return false;
    replace_text({});
    return true;
}

void RichEdit::scroll_to_end()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
