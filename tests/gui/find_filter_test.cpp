// Find, filter and time in the log view: the find bar searching as the text
// is typed, next and previous with wrap round, regular expressions and why
// one does not compile, a match trimmed away; filter windows fed across
// chunk boundaries; patterns that would hold a backtracking matcher for
// seconds, typed under a flood; arrival times; the switches kept in
// quellport.conf.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "conf/vt_conf.h"

#include "gui/filter_window.h"
#include "gui/find_bar.h"
#include "gui/log_view.h"

namespace {
class FindFilterTest : public ::testing::Test {
public:
    FindFilterTest()
    {
        view.resize(420, 220);
        view.enable_tools();
        view.set_timestamps(false);
        view.set_clock([this] { return now; });
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    void append(const std::string& bytes, Rgb colour = 0)
    {
        view.set_append_colour(colour);
        view.append_bytes(bytes);
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    QLineEdit* find_text() { return view.find_bar()->findChild<QLineEdit*>(); }
    QString count() { return view.find_bar()->findChild<QLabel*>()->text(); }
    void type(const QString& text)
    {
        find_text()->clear();
        QTest::keyClicks(find_text(), text);
        settle();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(find_text(), k, m); }
    QCheckBox* find_switch(LogView& v, const char* text)
    {
        for (QCheckBox* box : v.find_bar()->findChildren<QCheckBox*>())
            if (box->text() == QString::fromUtf8(text)) return box;
        return nullptr;
    }
    QCheckBox* regex_switch() { return find_switch(view, "正则表达式"); }
    // Opens the view's context menu and triggers the entry with this text.
    void trigger_menu_entry(const char* text)
    {
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            look.stop();
            std::function<void(QMenu*)> trigger_in = [&](QMenu* m) {
                for (QAction* a : m->actions()) {
                    if (a->menu()) trigger_in(a->menu());
                    else if (a->text() == QString::fromUtf8(text)) a->trigger();
                }
            };
            trigger_in(menu);
            menu->close();
        });
        look.start(5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view.viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(view.viewport(), &event);
    }

    long long now = 0;
    LogView view{LogView::Bars::always, nullptr};
};

TEST_F(FindFilterTest, CtrlFOpensTheBarAndEscHidesIt)
{
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(view.finding());
    EXPECT_TRUE(find_text()->hasFocus());
    key(Qt::Key_Escape);
    EXPECT_FALSE(view.finding());
}

TEST_F(FindFilterTest, SearchesAsYouTypeIgnoringCase)
{
    append("alpha\nBeta beta\ngamma\n");
    view.open_find();
    type("be");
    EXPECT_EQ(count(), "1 / 2");
    EXPECT_EQ(view.selected_text(), "Be");
    type("bet");
    EXPECT_EQ(count(), "1 / 2");
    EXPECT_EQ(view.selected_text(), "Bet");
    type("zz");
    EXPECT_EQ(count(), "0 / 0");
    EXPECT_EQ(view.selected_text(), "");
}

TEST_F(FindFilterTest, NextAndPreviousWrapRound)
{
    append("x1\nx2\nx3\n");
    view.open_find();
    type("x");
    const std::vector<std::pair<Qt::KeyboardModifiers, QString>> steps = {
        {Qt::NoModifier, "2 / 3"}, {Qt::NoModifier, "3 / 3"}, {Qt::NoModifier, "1 / 3"},
        {Qt::ShiftModifier, "3 / 3"}, {Qt::ShiftModifier, "2 / 3"},
    };
    for (const auto& [modifiers, expected] : steps) {
        key(Qt::Key_Return, modifiers);
        EXPECT_EQ(count(), expected);
    }
    // The selected match is the one Ctrl+C copies.
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "x");
    EXPECT_EQ(view.plain_text().split('\n').value(1), "x2");
}

TEST_F(FindFilterTest, RegularExpressionSwitch)
{
    append("err 12\nerr x\nERR 345\n");
    view.open_find();
    regex_switch()->setChecked(true);
    type("err \\d+");
    EXPECT_EQ(count(), "1 / 2");
    EXPECT_EQ(view.selected_text(), "err 12");
    key(Qt::Key_Return);
    EXPECT_EQ(view.selected_text(), "ERR 345");
    type("err (");  // does not compile: no match, no fault
    EXPECT_EQ(count(), "0 / 0");
    regex_switch()->setChecked(false);
    EXPECT_EQ(count(), "0 / 0");  // "err (" as plain text
}

TEST_F(FindFilterTest, APatternThatDoesNotCompileSaysWhyAndWhatTheSyntaxLacks)
{
    append("err (a)a\n");
    view.open_find();
    regex_switch()->setChecked(true);
    FilterWindow* filter = view.open_filter();
    filter->set_pattern("", true);
    const auto problem_of = [](QWidget* w) {
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->text().contains("RE2")) return l;
        return static_cast<QLabel*>(nullptr);
    };
    struct Case {
        const char* pattern;
        const char* reason;  // RE2's words
    };
    const Case cases[] = {{"err (", "missing ): err ("}, {"(a)\\1", "invalid escape sequence: \\1"}, {"a(?=b)", "invalid perl operator: (?="}};
    for (const Case& c : cases) {
        type(c.pattern);
        filter->set_pattern(c.pattern, true);
        for (QWidget* w : {static_cast<QWidget*>(view.find_bar()), static_cast<QWidget*>(filter)}) {
            QLabel* problem = problem_of(w);
            ASSERT_NE(problem, nullptr) << c.pattern;
            EXPECT_FALSE(problem->isHidden()) << c.pattern;
            EXPECT_EQ(problem->text(), QString::fromUtf8("正则表达式无效: %1 (RE2语法，不支持反向引用和环视)").arg(c.reason));
        }
        EXPECT_EQ(count(), "0 / 0");
    }
    type("err \\(a\\)");
    filter->set_pattern("err", true);
    EXPECT_EQ(count(), "1 / 1");
    EXPECT_EQ(problem_of(view.find_bar()), nullptr) << "a pattern that compiles: no problem shown";
    EXPECT_EQ(problem_of(filter), nullptr);
}

TEST_F(FindFilterTest, BarHoldsTheViewAndCountsWhatItStillHolds)
{
    for (int i = 0; i < 40; ++i) append("row " + std::to_string(i) + "\n");
    settle();
    view.open_find();
    type("row 3");  // row 3, row 30..39
    // The first match from the top of the view on is selected.
    EXPECT_EQ(count(), "2 / 11");
    EXPECT_EQ(view.selected_text(), "row 3");
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(count(), "1 / 11");
    EXPECT_EQ(view.top_line(), 3);  // scrolled to the match
    EXPECT_FALSE(view.following());
    const int top = view.top_line();
    append("row 3x\n");
    settle();
    EXPECT_EQ(count(), "1 / 12");
    EXPECT_EQ(view.top_line(), top);
    // The head trim takes "row 3", the selected match.
    const int head = static_cast<int>(view.plain_text().indexOf("row 4\n"));
    view.delete_head(head);
    settle();
    EXPECT_EQ(count(), "0 / 11");
    key(Qt::Key_Return);
    EXPECT_EQ(count(), "1 / 11");
    EXPECT_EQ(view.selected_text(), "row 3");
    key(Qt::Key_Escape);
    settle();
    EXPECT_TRUE(view.following());
}

TEST_F(FindFilterTest, FilterWindowGetsWholeMatchingLinesInTheirColours)
{
    FilterWindow* filter = view.open_filter();
    filter->set_pattern("err", false);
    FilterWindow* other = view.open_filter();
    other->set_pattern("ok|fine", true);
    // A chunk ends inside a line, the next one ends it: matched once, whole.
    append("ok 1\nER", 0x0000FF);
    append("R in two", 0x00FF00);
    EXPECT_EQ(filter->view().plain_text(), "");
    append(" reads\nfine\nerr\n", 0x0000FF);
    EXPECT_EQ(filter->view().plain_text(), "ERR in two reads\nerr\n");
    EXPECT_EQ(other->view().plain_text(), "ok 1\nfine\n");
    EXPECT_EQ(filter->view().colour_at(0), 0x0000FFu);
    EXPECT_EQ(filter->view().colour_at(3), 0x00FF00u);
    EXPECT_EQ(filter->view().colour_at(12), 0x0000FFu);
    // Its own limit trims its own head only.
    filter->set_limit(1024);
    for (int i = 0; i < 100; ++i) append("err number " + std::to_string(i) + "\n");
    EXPECT_LE(filter->view().length(), 1024);
    EXPECT_TRUE(filter->view().plain_text().endsWith("err number 99\n"));
    EXPECT_TRUE(view.plain_text().startsWith("ok 1\n"));
}

// A pattern goes over the lines the console keeps, then follows: the lines
// that came before the window opened, or before the pattern changed, are
// filtered too, each with its own arrival time; the line still coming is
// matched once it is whole. Esc closes the window.
TEST_F(FindFilterTest, FilterWindowFiltersTheKeptLinesThenFollowsWithTheirStamps)
{
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5));
    now = t.toMSecsSinceEpoch() * 1000;
    append("boot err 1\nok\n");
    now += 2000000;
    append("err 2\nhalf err");
    view.set_timestamps(true);
    FilterWindow* filter = view.open_filter();
    filter->set_pattern("err", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !filter->filtering(); }));
    EXPECT_EQ(filter->view().plain_text(), "boot err 1\nerr 2\n");
    EXPECT_TRUE(filter->view().timestamps()) << "stamps as the console shows them";
    EXPECT_EQ(filter->view().shown_line(0), view.shown_line(0));
    EXPECT_EQ(filter->view().shown_line(1), "<2026.01.02 03:04:07.000000> err 2");
    append(" 3\n");
    EXPECT_EQ(filter->view().plain_text(), "boot err 1\nerr 2\nhalf err 3\n");

    filter->set_pattern("ok", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !filter->filtering(); }));
    EXPECT_EQ(filter->view().plain_text(), "ok\n") << "a new pattern over the kept lines, the old matches gone";
    view.set_timestamps(false);
    EXPECT_FALSE(filter->view().timestamps());

    QPointer<FilterWindow> open = filter;
    filter->activateWindow();
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); })) << "Esc closes the window";
}

TEST_F(FindFilterTest, FilterFollowsWhileTheViewIsHeld)
{
    FilterWindow* filter = view.open_filter();
    filter->set_pattern("hit", false);
    view.open_find();
    append("a hit\nmiss\n");
    EXPECT_EQ(filter->view().plain_text(), "a hit\n");
}

// 650 lines of 30 "a" and a "!", a flood of more arriving, and patterns that
// make a backtracking matcher take seconds for each of them: the window
// answers every key, typed or posted, while the flood goes on. The bound is
// generous (sanitizer builds are slow); it catches a window that holds, and
// bench/log_view prints the figure.
TEST_F(FindFilterTest, PatternsThatBacktrackElsewhereNeverHoldTheWindow)
{
    constexpr qint64 answer_bound_ms = 1000;
    const std::string line = std::string(30, 'a') + "!\n";
    std::string lines;
    for (int i = 0; i < 650; ++i) lines += line;
    append(lines);
    settle();
    FilterWindow* filter = view.open_filter();
    filter->set_pattern("", true);
    QLineEdit* filter_text = filter->findChild<QLineEdit*>();
    view.open_find();
    regex_switch()->setChecked(true);
    QTimer flood;  // a module that keeps talking, the console trimming its head
    int floods = 0;
    QObject::connect(&flood, &QTimer::timeout, [&] {
        view.trim_head(20479, 3 * 20 * static_cast<int>(line.size()));
        for (int i = 0; i < 20; ++i) append(line);
        ++floods;
    });
    flood.start(5);
    const auto flood_on = [&] {
        for (const int until = floods + 3; floods < until;) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };

    // How long a key takes: typed (handled as it is sent) or posted (handled
    // once the event loop comes to it).
    const auto typed = [](QWidget* w, const QString& text) {
        qint64 longest = 0;
        for (QChar c : text) {
            QElapsedTimer t;
            t.start();
            QTest::keyClicks(w, QString(c));
            longest = std::max(longest, t.elapsed());
        }
        return longest;
    };
    const auto posted = [](QWidget* w) {
        struct Seen : QObject {
            bool key = false;
            bool eventFilter(QObject*, QEvent* e) override
            {
                key = key || e->type() == QEvent::KeyPress;
                return false;
            }
        } seen;
        w->installEventFilter(&seen);
        QElapsedTimer t;
        t.start();
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier));
        while (!seen.key && t.elapsed() < 30 * answer_bound_ms) QApplication::processEvents();
        w->removeEventFilter(&seen);
        return seen.key ? t.elapsed() : 30 * answer_bound_ms;
    };
    struct Case {
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {{"(a+)+\\z", false}, {"(.*a){25}", true}, {"(a|aa)+\\z", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        find_text()->clear();
        filter_text->clear();
        filter->view().delete_head(-1);
        EXPECT_LT(typed(find_text(), c.pattern), answer_bound_ms);
        flood_on();
        EXPECT_LT(posted(find_text()), answer_bound_ms);
        EXPECT_LT(typed(filter_text, c.pattern), answer_bound_ms);
        flood_on();
        EXPECT_LT(posted(filter_text), answer_bound_ms);
        EXPECT_LT(posted(find_text()), answer_bound_ms);

        // What they found, once the flood has paused and the matching caught up.
        flood.stop();
        while (view.searching() || filter->filtering()) QApplication::processEvents();
        settle();
        const int complete = view.line_count() - 1;
        EXPECT_EQ(count().endsWith(QString(" / %1").arg(c.matches ? complete : 0)), true) << count().toStdString();
        EXPECT_EQ(filter->view().line_count() > 1, c.matches);
        flood.start(5);
    }
}

TEST_F(FindFilterTest, TimestampsShowEachLinesArrival)
{
    // 2026.01.02 03:04:05 local time and 42 microseconds.
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5));
    now = t.toMSecsSinceEpoch() * 1000 + 42;
    append("one\ntwo\nthr");  // one chunk, the last line unfinished
    now += 1500000;
    append("ee\nfour\n");     // the rest of "three" and another line
    settle();
    const QString first = "<2026.01.02 03:04:05.000042> ";
    const QString later = "<2026.01.02 03:04:06.500042> ";
    EXPECT_EQ(view.shown_line(0), "one");
    view.set_timestamps(true);
    const std::vector<QString> expected = {first + "one", first + "two", first + "three", later + "four"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(view.shown_line(i), expected[static_cast<std::size_t>(i)]) << i;
    // The text, its copy and the log file are unchanged.
    EXPECT_EQ(view.plain_text(), "one\ntwo\nthree\nfour\n");
    view.select_all();
    EXPECT_EQ(view.selected_text(), "one\ntwo\nthree\nfour\n");
}
TEST_F(FindFilterTest, EachStampFormShowsTheArrivalItsWay)
{
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5));
    now = t.toMSecsSinceEpoch() * 1000 + 42;
    append("one\n");
    now += 12000;
    append("two\n");
    now += 3723456000;  // an hour, two minutes and 3.456 seconds
    append("three\n");
    view.set_timestamps(true);
    struct Case {
        LogView::StampForm form;
        std::vector<QString> shown;
    };
    const Case cases[] = {
        {LogView::StampForm::full,
         {"<2026.01.02 03:04:05.000042> one", "<2026.01.02 03:04:05.012042> two", "<2026.01.02 04:06:08.468042> three"}},
        {LogView::StampForm::clock, {"03:04:05.000 one", "03:04:05.012 two", "04:06:08.468 three"}},
        {LogView::StampForm::delta, {"+0.000 one", "+0.012 two", "+3723.456 three"}},
    };
    FilterWindow* filter = view.open_filter();
    filter->set_pattern("t", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !filter->filtering(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.form));
        view.set_stamp_form(c.form);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(view.shown_line(i), c.shown[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(filter->view().stamp_form(), c.form) << "the filter window shows the console's form";
    }
    EXPECT_EQ(view.plain_text(), "one\ntwo\nthree\n") << "the text itself is unchanged";
}

TEST_F(FindFilterTest, SwitchesAreKeptInTheConfFile)
{
    QTemporaryDir folder;
    const QString was = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    QFile conf("quellport.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[VIEW]\ntimestamps=0\nstamp_form=0\nfind_case=0\nfind_regex=0\n");
    conf.close();

    trigger_menu_entry("显示时间戳");
    EXPECT_TRUE(view.timestamps());
    trigger_menu_entry("仅时间");
    EXPECT_EQ(view.stamp_form(), LogView::StampForm::clock);
    view.open_find();
    find_switch(view, "区分大小写")->setChecked(true);
    regex_switch()->setChecked(true);
    const std::vector<const char*> keys = {"timestamps", "find_case", "find_regex"};
    for (const char* key : keys) {
        int value = 0;
        EXPECT_EQ(vt_conf_get_key_4int("quellport.conf", "VIEW", key, &value), 0) << key;
        EXPECT_EQ(value, 1) << key;
    }
    // A view made later starts with them.
    LogView later{LogView::Bars::always, nullptr};
    later.enable_tools();
    later.open_find();
    EXPECT_TRUE(later.timestamps());
    EXPECT_EQ(later.stamp_form(), LogView::StampForm::clock);
    EXPECT_TRUE(find_switch(later, "区分大小写")->isChecked());
    EXPECT_TRUE(find_switch(later, "正则表达式")->isChecked());
    QDir::setCurrent(was);
}
}  // namespace
