// The log view's find bar, and what it shares with the filter windows.
//
// The bar lies over the bottom of the view while it is open: the typed text
// is searched as it is typed, Enter and Shift+Enter go to the next and the
// previous match (wrapping round), Esc or the close button hide the bar. Its
// switches (match case, regular expression) are kept in quellport.conf. A
// regular expression that does not compile says why below the fields.
#pragma once

#include <QFrame>
#include <QString>

#include "core/text_matcher.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// The switches in quellport.conf, section VIEW (false where it cannot be read).
bool view_setting(const char* key);
void store_view_setting(const char* key, bool on);
// A number of section VIEW, 0 when the key is missing or no number.
int view_setting_value(const char* key);
void store_view_value(const char* key, int value);

// The matcher of a typed text (the text box's UTF-16 made UTF-8).
TextMatcher matcher_of(const QString& text, bool regex, bool match_case);
// Why the matcher's regular expression does not compile, with what the
// syntax lacks; empty for a usable one.
QString pattern_problem(const TextMatcher& matcher);

class FindBar : public QFrame {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent);
    TextMatcher pattern() const;
    // Shows "n / m" (n 0: no match selected), "n / m…" while lines wait to
    // be matched.
    void show_count(int current, int total, bool more_to_come);
    // Shows pattern_problem() of the matcher, or hides it.
    void show_problem(const TextMatcher& matcher);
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
    QLabel* problem_;
};
