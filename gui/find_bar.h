// The log view's find bar and the text pattern it shares with the filter
// windows.
//
// The bar lies over the bottom of the view while it is open: the typed text
// is searched as it is typed, Enter and Shift+Enter go to the next and the
// previous match (wrapping round), Esc or the close button hide the bar. Its
// switches (match case, regular expression) are kept in quellport.conf.
#pragma once

#include <QFrame>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

class QCheckBox;
class QLabel;
class QLineEdit;

// A text to look for in one line: plain (case-insensitive unless match_case)
// or a regular expression.
class TextPattern {
public:
    TextPattern() = default;
    TextPattern(const QString& text, bool regex, bool match_case);
    // False for no text and for a regular expression that does not compile.
    bool usable() const { return usable_; }
    // The first match at or after from: start and length; start -1 none.
    // A regular expression's empty matches are skipped.
    std::pair<int, int> find(QStringView line, int from) const;
    bool matches(QStringView line) const { return find(line, 0).first >= 0; }

private:
    QString text_;
    QRegularExpression regex_;
    bool is_regex_ = false;
    Qt::CaseSensitivity cs_ = Qt::CaseInsensitive;
    bool usable_ = false;
};

// The switches in quellport.conf, section VIEW (false where it cannot be read).
bool view_setting(const char* key);
void store_view_setting(const char* key, bool on);

class FindBar : public QFrame {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent);
    TextPattern pattern() const;
    // Shows "n / m" (n 0: no match selected).
    void show_count(int current, int total);
    void focus_text();

signals:
    void pattern_changed();
    void next();
    void previous();
    void closed();
    // Ctrl+C in the text box while none of its own text is selected.
    void copy_match();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* text_;
    QCheckBox* match_case_;
    QCheckBox* regex_;
    QLabel* count_;
};
