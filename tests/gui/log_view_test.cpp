// The log view through its own interface: its text and length as the rich
// edit counted them, selection by mouse and keyboard, copy, the context
// menu, the hold while the user has scrolled up, what it paints, and the hex
// view and network receive area in the dialog. Its line store (trims and
// their colours, its bound, positions) is tested without Qt in
// tests/core/line_store_test.cpp.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

#include "core/control_ids.h"
#include "gui/find_bar.h"
#include "gui/log_view.h"
#include "gui_fixture.h"
#include "terminal/display.h"
#include "tests/support/hex_view_lines.h"

// Drives a shown log view with simulated mouse, keys and appended bytes, then compares its text,
// selection, scroll position and pixels with what they must be. The first fixture owns a bare view
// and feeds it directly; the second, an alias of the shared dialog fixture, reaches the same kind
// of view through the dialog's control ids. Text is readable as soon as it is appended, but scroll
// bars and pixels follow only once events have run, so tests settle or spin before they look at
// them. Painting is judged by grabbing pixels, either against a full repaint or by how near they
// lie to a colour. The printer here makes gtest show QString values as quoted text in failures.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {
// Everything is public because the step table of the painting test uses plain functions that take
// the fixture by reference and reach its helpers and view from outside.
class LogViewTest : public ::testing::Test {
public:
    LogViewTest()
    {
        // The tests turn text widths into pixel positions, so the font is monospaced and sized in
        // pixels, which keeps it independent of the screen's DPI.
        QFont f;
        f.setFamilies({"DejaVu Sans Mono", "monospace"});
        f.setPixelSize(14);
        view.setFont(f);
        view.resize(420, 220);
        view.show();
        // A gtest ASSERT cannot be used in a constructor, hence EXPECT: a view that is never
        // exposed is reported, but the test body still runs.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void append(const std::string& bytes, Rgb colour = 0)
    {
        // Set on each append, so a call without a colour goes back to 0 and does not inherit the
        // red of an earlier one.
        view.set_append_colour(colour);
        view.append_bytes(bytes);
    }
    void lines(int from, int count)
    {
        for (int i = from; i < from + count; ++i) append("line " + std::to_string(i) + "\n");
    }
    // Lets the view show what it was given.
    void settle()
    {
        // Handling one event can post another, such as a repaint after a layout, so a single pass
        // may not be enough.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    QString top_text()
    {
        // Looks the line up in the full text by the view's own index; value() gives an empty
        // string for an index out of range, so a bad index fails a comparison and does not crash.
        return view.plain_text().split('\n').value(view.top_line());
    }
    // The point is at half the row's height, so rounding cannot move it into a neighbouring row; x
    // counts from the viewport's left edge.
    QPoint at(int row, int x) const { return {x, row * view.row_height() + view.row_height() / 2}; }
    // In a Qt scroll area the mouse acts on the viewport, while keys go to the view itself, so the
    // tests send each to its own target.
    QWidget* port() { return view.viewport(); }

    LogView view{LogView::Bars::always, nullptr};
};

TEST_F(LogViewTest, TextAndLengthAreThoseTheRichEditGave)
{
    // The rich edit took CR, LF, CR LF inside one insert and U+2029 as one
    // line break each and counted UTF-16 units; the view must agree with it
    // (its document, fed the same way, is the reference).
    const std::vector<std::vector<std::string>> cases = {
        {"ab\r\ncd"},
        {"a\rb"},
        {"a\r", "\nb"},
        {"\r\n\r\n", "x"},
        {"\xF0\x9F\x98\x80x"},  // a character outside the BMP: two units
        {"中文\n", "尾"},
        {"tab\there"},
        {"a\n", "", "b"},
        {"p\xE2\x80\xA9q"},  // U+2029
        {""},
    };
    for (const auto& appends : cases) {
        // A fresh view and document for each case, since both keep what they were given. Each
        // inner string is one insert: a CR at the end of one and an LF at the start of the next
        // are two breaks, where "\r\n" in one insert is one.
        LogView v(LogView::Bars::always, nullptr);
        QTextDocument doc;
        QTextCursor end(&doc);
        std::string shown;
        for (const std::string& a : appends) {
            v.append_bytes(a);
            end.movePosition(QTextCursor::End);
            end.insertText(QString::fromStdString(a));
            // The bar marks where one append ended, so a failure message tells {"a\r", "\nb"} from
            // a single insert.
            shown += a + "|";
        }
        QString reference = doc.toRawText();
        // The raw text separates paragraphs with U+2029, where the view gives a newline.
        reference.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        // A QTextDocument counts its closing paragraph mark even when empty. For "ab\r\ncd" it
        // counts 6, and the view must say 5: two letters, one break, two letters.
        EXPECT_EQ(v.length(), doc.characterCount() - 1) << shown;
        EXPECT_EQ(v.plain_text(), reference) << shown;
    }
}

TEST_F(LogViewTest, MouseSelectsByTheWidthsShownIncludingWideCharacters)
{
    append("first line\n中文 second\nthird");
    settle();
    // The right edge of the two wide characters as the font measures them. A view that gave every
    // character the same width would put the end of the drag elsewhere in the line.
    const int wide_end = LogView::margin + QFontMetrics(view.font()).horizontalAdvance(QString::fromUtf8("中文"));
    QTest::mousePress(port(), Qt::LeftButton, {}, at(0, LogView::margin));
    // One pixel past the edge, so the nearest gap between characters is the one after the second
    // wide character.
    QTest::mouseMove(port(), at(1, wide_end + 1));
    QTest::mouseRelease(port(), Qt::LeftButton, {}, at(1, wide_end + 1));
    EXPECT_EQ(view.selected_text(), QString::fromUtf8("first line\n中文"));

    // Emptied first, so the check below can pass only if Ctrl+C really copied.
    QApplication::clipboard()->clear();
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("first line\n中文"));

    // Thirty pixels past the wide characters clears the space and lands inside the word.
    QTest::mouseDClick(port(), Qt::LeftButton, {}, at(1, wide_end + 30));
    EXPECT_EQ(view.selected_text(), "second") << "a double click selects the word";
}

TEST_F(LogViewTest, KeyboardSelectsAndSelectAllCopiesEverything)
{
    append("alpha\nbeta\ngamma");
    settle();
    view.setFocus();
    // The click puts the caret at the very start; the Shift keys then extend from there. Down goes
    // to the start of "beta", End to its end, and Left gives one character back.
    QTest::mouseClick(port(), Qt::LeftButton, {}, at(0, 0));
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view.selected_text(), "alpha\nbeta");
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view.selected_text(), "alpha\nbet");
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(view.selected_text(), "alpha\nbeta\ngamma");

    // A plain click drops the selection. Without it the whole text would still be selected, and
    // Ctrl+A would have nothing to prove.
    QTest::mouseClick(port(), Qt::LeftButton, {}, at(1, 0));
    EXPECT_EQ(view.selected_text(), "");
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selected_text(), "alpha\nbeta\ngamma");
}

TEST_F(LogViewTest, ContextMenuOffersCopyAndSelectAll)
{
    append("one\ntwo");
    settle();
    QStringList texts;
    // Starts as true, so the test also fails if the menu was never found.
    bool copy_enabled = true;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The popup may not be up at the first tick; the timer keeps firing until it is.
        if (!menu) return;
        look.stop();
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) texts << a->text();
        // Read before the last action is triggered, because selecting everything would give the
        // copy action something to copy.
        copy_enabled = menu->actions().value(0)->isEnabled();
        menu->actions().last()->trigger();
        menu->close();
    });
    // Started before the event is sent: the menu is handled while sendEvent is still running, and
    // the results are compared right after it returns.
    look.start(5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at(0, 5), port()->mapToGlobal(at(0, 5)));
    QApplication::sendEvent(port(), &event);
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("复制"), QString::fromUtf8("全选")}));
    EXPECT_FALSE(copy_enabled) << "nothing selected yet";
    EXPECT_EQ(view.selected_text(), "one\ntwo");
}

TEST_F(LogViewTest, SelectionStaysOnItsTextWhileTheHeadIsTrimmed)
{
    lines(0, 10);
    const QString all = view.plain_text();
    const int start = static_cast<int>(all.indexOf("line 5"));
    view.select_range(start, start + 6);
    view.delete_head(static_cast<int>(all.indexOf("line 3")));
    EXPECT_EQ(view.selected_text(), "line 5");
    // This cut falls inside the selection: 16 units go, two of them the "li" of the selected line.
    view.delete_head(static_cast<int>(view.plain_text().indexOf("ne 5")));
    EXPECT_EQ(view.selected_text(), "ne 5") << "the trimmed part of the selection is gone";
}

TEST_F(LogViewTest, ScrolledUpTheViewHoldsWhileTextArrivesAndTheHeadIsTrimmed)
{
    struct Case {
        const char* how;
        void (*scroll_up)(LogView&);
    };
    const Case cases[] = {
        {"Page Up", [](LogView& v) { QTest::keyClick(&v, Qt::Key_PageUp); }},
        {"the scroll bar", [](LogView& v) { v.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Empties the view, so the second way of scrolling starts from the same 300 lines as the
        // first.
        view.delete_head(-1);
        lines(0, 300);
        view.scroll_to_end();
        settle();
        // The hold means something only if the view was at the end before the user scrolled.
        ASSERT_TRUE(view.following());
        EXPECT_EQ(view.top_line(), view.line_count() - view.verticalScrollBar()->pageStep());
        view.setFocus();
        c.scroll_up(view);
        EXPECT_FALSE(view.following());
        const QString held = top_text();

        for (int i = 0; i < 5; ++i) {  // a console that keeps talking
            // The head is trimmed in the same batch that adds lines at the end, so the held line's
            // index can change while its text must not. That is why the check compares text and
            // not top_line().
            view.trim_head(300 * 9, 50);
            lines(300 + 20 * i, 20);
            // Asking for the end must not pull the view away from a user who has scrolled up.
            view.scroll_to_end();
            settle();
            EXPECT_EQ(top_text(), held) << "batch " << i;
            EXPECT_FALSE(view.following());
        }
        // End takes the view back to the last line and ends the hold; from here new lines move it
        // without a call to scroll_to_end().
        QTest::keyClick(&view, Qt::Key_End);
        settle();
        EXPECT_TRUE(view.following());
        EXPECT_EQ(view.top_line(), view.line_count() - view.verticalScrollBar()->pageStep());
        lines(400, 3);
        settle();
        EXPECT_EQ(view.top_line(), view.line_count() - view.verticalScrollBar()->pageStep()) << "it follows again";
        // Lines up to 402 were added and the empty line after them stands where 403 would. With a
        // page of 12 rows the top one is 403 - 12 + 1 = 392.
        EXPECT_EQ(top_text(), QString("line %1").arg(403 - view.verticalScrollBar()->pageStep() + 1));
    }
}

TEST_F(LogViewTest, BackAtTheEndByTheScrollBarItFollowsAgain)
{
    lines(0, 100);
    settle();
    QScrollBar* bar = view.verticalScrollBar();
    // Moves the bar through the same actions as a user's click on it, and no key is involved:
    // reaching the maximum alone must end the hold.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_FALSE(view.following());
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_TRUE(view.following());
    lines(100, 10);
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LogViewTest, TheHeldTopLineTrimmedAwayLeavesTheViewAtTheNewHead)
{
    lines(0, 100);
    settle();
    QTest::keyClick(&view, Qt::Key_Home);
    view.delete_head(static_cast<int>(view.plain_text().indexOf("line 40")));
    lines(100, 5);
    settle();
    EXPECT_EQ(view.top_line(), 0);
    EXPECT_EQ(top_text(), "line 40");
    // Losing the held line does not count as going back to the end, so the view stays where it is
    // when more text comes.
    EXPECT_FALSE(view.following());
}

// What reaches the screen is the view's pixels as the platform holds them
// after painting only what changed; a full paint of the same state is the
// reference.
QImage on_screen(QWidget* w)
{
    // The grab is taken from the top-level window, so the widget's corner has to be given in that
    // window's coordinates.
    const QPoint origin = w->mapTo(w->window(), QPoint(0, 0));
    return w->screen()->grabWindow(w->window()->winId(), origin.x(), origin.y(), w->width(), w->height()).toImage();
}

QImage painted_afresh(QWidget* w)
{
    // Images of different formats can compare unequal even with the same pixels, so the fresh
    // paint is brought to the format of the screen grab.
    return w->grab().toImage().convertToFormat(on_screen(w).format());
}

TEST_F(LogViewTest, PaintingOnlyWhatChangedShowsWhatAFullPaintShows)
{
    struct Step {
        const char* what;
        void (*change)(LogViewTest&);
    };
    // The steps build on each other: each starts from the text, scroll position and selection the
    // one before it left, so their order matters. "Text arrives while held", for example, needs
    // the two Up keys before it.
    const Step steps[] = {
        {"lines while following", [](LogViewTest& t) { t.lines(0, 40); }},
        {"an unfinished line grows", [](LogViewTest& t) { t.append("partial", rgb(255, 0, 0)); }},
        {"it ends, more follow", [](LogViewTest& t) { t.append(" done\n"); t.lines(40, 3); }},
        {"the head trimmed", [](LogViewTest& t) { t.view.trim_head(200, 30); t.lines(43, 2); }},
        {"scrolled up", [](LogViewTest& t) { QTest::keyClick(&t.view, Qt::Key_Up); QTest::keyClick(&t.view, Qt::Key_Up); }},
        {"text arrives while held", [](LogViewTest& t) { t.view.trim_head(150, 30); t.lines(45, 4); }},
        {"a selection", [](LogViewTest& t) { t.view.select_range(3, 40); }},
        {"back at the end", [](LogViewTest& t) { QTest::keyClick(&t.view, Qt::Key_End); }},
        {"scrolled right", [](LogViewTest& t) { t.append(std::string(200, 'w') + "\n"); QTest::keyClick(&t.view, Qt::Key_Right); }},
    };
    view.setFocus();
    for (const Step& s : steps) {
        s.change(*this);
        settle();
        QTest::qWait(20);  // lets the platform flush the window (not a judge of time)
        settle();
        EXPECT_TRUE(on_screen(port()) == painted_afresh(port())) << s.what;
    }
}

TEST_F(LogViewTest, NewLinesRepaintNoScrollBarWhoseThumbStays)
{
    // The horizontal bar shows the same with every new line of the same
    // width; only a change of what it shows may repaint it.
    lines(10, 90);
    settle();
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Adds 1 for a paint event and 0 for others; returning false lets the bar handle the
            // event as usual.
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } horizontal;
    // Installed after the first lines have settled, so the paints of the bar's first showing are
    // not counted.
    view.horizontalScrollBar()->installEventFilter(&horizontal);
    for (int i = 0; i < 20; ++i) {
        lines(100 + i, 1);
        view.trim_head(600, 20);
        settle();
    }
    EXPECT_EQ(horizontal.paints, 0);
    // Shows that the view kept up with the end while the horizontal bar stayed unpainted.
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

TEST_F(LogViewTest, WithASettlePeriodTheFirstChangeShowsAtOnceTheNextWhenThePeriodIsOver)
{
    // As a filter window under a stream of matches: what comes within the
    // period waits for it, however many turns of the event loop pass; the
    // text itself is there at once.
    view.set_settle_period(std::chrono::seconds(2));
    // The vertical bar's maximum grows when new lines are shown, so it tells what the view has
    // laid out, apart from what its text already holds.
    const int before = view.verticalScrollBar()->maximum();
    lines(0, 40);
    settle();
    const int first = view.verticalScrollBar()->maximum();
    EXPECT_GT(first, before) << "the first change after a quiet spell shows at once";
    // This second batch has to arrive, and its check has to run, before the period ends, or it
    // would be shown at once.
    lines(40, 40);
    settle();
    EXPECT_EQ(view.verticalScrollBar()->maximum(), first) << "held until the period is over";
    EXPECT_EQ(view.plain_text().count('\n'), 80);
    EXPECT_TRUE(spin_until([&] { return view.verticalScrollBar()->maximum() > first; }));
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum()) << "and it follows the end";
}

// How far a colour lies from base towards text: 0 the background, 1 the text.
double text_share(QRgb pixel, const QColor& text, const QColor& base)
{
    // The pixel's offset from the background is projected onto the line from background to text.
    // Black text on white with a grey of 128 gives 127/255, about 0.5. Text and base must differ,
    // or the division is by zero.
    const double d[3] = {double(text.red() - base.red()), double(text.green() - base.green()), double(text.blue() - base.blue())};
    const double p[3] = {double(qRed(pixel) - base.red()), double(qGreen(pixel) - base.green()), double(qBlue(pixel) - base.blue())};
    return (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The most ink between two x positions of the first row.
double most_ink(const QImage& image, int from, int to, int row_height, const QColor& text, const QColor& base)
{
    // The maximum is taken because most pixels of a text row are background or soft glyph edges;
    // only the strongest one tells the colour it was drawn in. An empty range gives 0.
    double most = 0;
    for (int y = 0; y < row_height; ++y)
        for (int x = from; x < to; ++x) most = std::max(most, text_share(image.pixel(x, y), text, base));
    return most;
}

TEST_F(LogViewTest, TimestampsAreDimmedOnEveryPalette)
{
    // Some desktops give the disabled text the text's own colour: the stamp
    // must still be lighter than the text, whatever the palette says.
    struct Case {
        const char* name;
        QColor text, base, disabled;
    };
    // Both palettes give disabled text the text's own colour, one dark on light and one light on
    // dark, so the dimming has to work in both directions.
    const Case cases[] = {
        {"black on the console's green", Qt::black, QColor(199, 237, 204), Qt::black},
        {"white on black", Qt::white, Qt::black, Qt::white},
    };
    view.enable_tools();
    // A fixed clock, so the stamp does not depend on when the test runs.
    view.set_clock([] { return 1700000000LL * 1000000; });
    view.set_timestamps(true);
    for (const Case& c : cases) {
        // The line in the text colour, as the console's black lines are.
        view.delete_head(-1);
        append("WWWWWWWWWW\n", rgb(c.text.red(), c.text.green(), c.text.blue()));
        // The shown line is the stamp followed by the ten letters; dropping the last ten
        // characters leaves the stamp, whose width marks where the text begins.
        const QString stamp = view.shown_line(0).chopped(10);
        const int stamp_end = LogView::margin + QFontMetrics(view.font()).horizontalAdvance(stamp);
        QPalette p = view.palette();
        p.setColor(QPalette::Text, c.text);
        p.setColor(QPalette::Base, c.base);
        p.setColor(QPalette::Disabled, QPalette::Text, c.disabled);
        view.setPalette(p);
        settle();
        const QImage shown = port()->grab().toImage();
        // Stops two pixels short of the text, so the edge of the first W does not count as ink of
        // the stamp.
        const double stamp_ink = most_ink(shown, LogView::margin, stamp_end - 2, view.row_height(), c.text, c.base);
        const double text_ink = most_ink(shown, stamp_end, stamp_end + 60, view.row_height(), c.text, c.base);
        EXPECT_GT(stamp_ink, 0.2) << c.name << ": the stamp is drawn";
        EXPECT_LT(stamp_ink, 0.7) << c.name << ": the stamp is dimmed";
        EXPECT_GT(text_ink, 0.9) << c.name << ": the line itself is not";
    }
    view.set_timestamps(false);
}

TEST_F(LogViewTest, ClosingTheFindBarReturnsToTheLeftEdgeItLeft)
{
    // A match far to the right scrolls the view there; after the find the
    // lines show from their start again, unless the user had scrolled right
    // before it.
    view.enable_tools();
    view.set_timestamps(false);
    // Three hundred dots are far wider than the 420 pixel view, so the match can be seen only
    // after scrolling right.
    append("start of a line " + std::string(300, '.') + " needle\nnext line\n");
    settle();
    QScrollBar* h = view.horizontalScrollBar();
    for (bool scrolled_before : {false, true}) {
        SCOPED_TRACE(scrolled_before ? "scrolled right before" : "at the left edge before");
        h->setValue(scrolled_before ? 40 : 0);
        view.open_find();
        auto* pattern = view.find_bar()->findChild<QLineEdit*>();
        // Typing adds to what the field holds, so anything left in it from the round before would
        // spoil the pattern.
        pattern->clear();
        QTest::keyClicks(pattern, "needle");
        settle();
        ASSERT_EQ(view.selected_text(), "needle");
        const int at_match = h->value();
        EXPECT_GT(at_match, 40) << "the match is shown";
        QTest::keyClick(pattern, Qt::Key_Escape);
        settle();
        ASSERT_FALSE(view.finding());
        // A view that was at 0 goes back to 0; one that stood at 40 stays at the match and does
        // not return to 40.
        EXPECT_EQ(h->value(), scrolled_before ? at_match : 0);
    }
}

using DialogViewTest = GuiTest;

TEST_F(DialogViewTest, HexViewShowsTheChunksHexText)
{
    // Line ends, an escape sequence, a zero byte and 0xFF: the hex view must show them as bytes
    // and not act on them.
    const unsigned char bytes[] = {'A', '\r', '\n', 0x1B, '[', 'm', 0x00, 0xFF};
    unsigned char chunk[5 * sizeof bytes];
    for (int k = 0; k < 5; ++k) std::memcpy(chunk + k * sizeof bytes, bytes, sizeof bytes);  // 40 bytes
    ConsoleDisplay display;
    display.start(false, true);
    display.show_chunk(dialog, chunk, sizeof chunk);
    // The string is built with its length, because the zero byte would otherwise end it.
    EXPECT_EQ(dialog.text(idc::log_view), hex_view_lines(std::string(reinterpret_cast<const char*>(chunk), sizeof chunk)));
    EXPECT_EQ(get<LogView>(idc::log_view)->line_count(), 3);
}

// Pixels of row of the view within a distance of colour in every channel.
int pixels_near(const QImage& image, int row, int row_height, const QColor& colour)
{
    int count = 0;
    // The row is cut off at the image's bottom, so a row out of sight counts 0.
    for (int y = row * row_height; y < (row + 1) * row_height && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The three differences are added and the sum must be below 40: (10, 160, 10) is 30
            // away from (0, 170, 0) and counts, while 20 off in two channels does not.
            count += std::abs(qRed(p) - colour.red()) + std::abs(qGreen(p) - colour.green()) +
                         std::abs(qBlue(p) - colour.blue()) < 40;
        }
    return count;
}

TEST_F(DialogViewTest, TheModulesColoursArriveAsColouredSpans)
{
    // A bold line is laid out, a regular one drawn from the font's glyphs:
    // both show the module's colours and backgrounds.
    dialog.delete_head(idc::log_view, -1);
    ConsoleDisplay display;
    display.start(true, false);
    // Bold green, black on red, and bold on a yellow background, each ended by a reset; the
    // escapes leave no characters in the text.
    const std::string chunk = "\x1b[1;32m[I/sys]\x1b[0m up\r\n\x1b[30;41mfail\x1b[0m\r\n\x1b[1;43mwarn\x1b[0m\r\n";
    display.show_chunk(dialog, reinterpret_cast<const unsigned char*>(chunk.data()), static_cast<int>(chunk.size()));
    ASSERT_EQ(dialog.text(idc::log_view), "[I/sys] up\nfail\nwarn\n");
    auto* view = get<LogView>(idc::log_view);
    const Rgb green = rgb(0, 170, 0), red = rgb(170, 0, 0), yellow = rgb(170, 85, 0);
    // Positions count the shown text. "[I/sys] up" and its break take 0 to 10, so "fail" starts at
    // 11 and "warn" at 16; 8 is the "u" after the reset.
    EXPECT_EQ(view->colour_at(0), green | bold_flag);
    EXPECT_EQ(view->colour_at(8), black);
    EXPECT_EQ(view->colour_at(11), on_background(black, red));
    EXPECT_EQ(view->colour_at(16), on_background(black, yellow) | bold_flag);

    // The rows are cut from the image by their number, which is right only with the first line at
    // the top.
    ASSERT_TRUE(spin_until([&] { return view->top_line() == 0; }));
    QApplication::processEvents();
    const QImage shown = view->viewport()->grab().toImage();
    const int rows = view->row_height();
    EXPECT_GT(pixels_near(shown, 0, rows, QColor(0, 170, 0)), 0) << "the tag in green";
    EXPECT_EQ(pixels_near(shown, 0, rows, QColor(170, 0, 0)), 0);
    // Four letters with one full-height column of pixels each come to 4 * rows; a filled
    // background is well above that.
    EXPECT_GT(pixels_near(shown, 1, rows, QColor(170, 0, 0)), 4 * rows) << "the background behind fail";
    EXPECT_GT(pixels_near(shown, 2, rows, QColor(170, 85, 0)), 4 * rows) << "the background behind warn";
}

TEST_F(DialogViewTest, TheNetworkReceiveAreaIsTheSameViewAndHoldsTheSameWay)
{
    dialog.command(idc::net_panel);
    auto* rx = get<LogView>(idc::net_rx_view);
    for (int i = 0; i < 200; ++i) dialog.append(idc::net_rx_view, "received " + std::to_string(i) + "\r\n");
    dialog.scroll_to_end(idc::net_rx_view);
    // Until the lines are laid out there is nothing to scroll, and Page Up would not leave the
    // end.
    ASSERT_TRUE(spin_until([&] { return rx->verticalScrollBar()->maximum() > 0; }));
    EXPECT_TRUE(rx->following());
    rx->setFocus();
    QTest::keyClick(rx, Qt::Key_PageUp);
    // No trim is asked for here, so the line's index is enough to tell that the view held.
    const int held = rx->top_line();
    for (int i = 200; i < 220; ++i) dialog.append(idc::net_rx_view, "received " + std::to_string(i) + "\r\n");
    dialog.scroll_to_end(idc::net_rx_view);
    EXPECT_EQ(rx->top_line(), held);
    dialog.command(idc::net_clear_rx);
    EXPECT_EQ(dialog.text(idc::net_rx_view), "");
    // Clearing ends the hold, although the user had scrolled up before it.
    EXPECT_TRUE(rx->following());
}
}  // namespace
