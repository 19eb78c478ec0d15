// The window operations of the Qt dialog: a worker thread's calls run on the
// UI thread in order (those that return a value wait); the log view's appends.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <functional>
#include <span>
#include <thread>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "gui/log_view.h"
#include "gui_fixture.h"
#include "tests/support/waiting.h"

namespace {
using WindowOpsTest = GuiTest;

// A message box runs its own event loop: a timer inside it hands the box to
// check once, then closes it with OK.
class MessageBoxWatch {
public:
    // Build the watch on the UI thread before the call that blocks in the box. The slot captures
    // this, which is sound because the connection ends with timer_, a member of the watch.
    explicit MessageBoxWatch(std::function<void(QMessageBox&)> check)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, check] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Ticks that come before the box is open, or after it has been handled, do nothing.
            if (!box || seen_) return;
            // Set before check runs: if check lets events run, a nested tick must not enter it a
            // second time.
            seen_ = true;
            check(*box);
            // The click ends the box's own event loop, so the blocked message_box call can return.
            // The box must have an OK button, as button() gives null for one it lacks.
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start(5);
    }
    // A test has to ask this at its end: the expectations inside check prove nothing if no box
    // ever appeared.
    bool seen() const { return seen_; }

private:
    QTimer timer_;
    bool seen_ = false;
};

TEST_F(WindowOpsTest, APanelFieldShowsTheBeginningOfALongValueOtherFieldsTheirEnd)
{
    const std::string long_value = "Station:未连接  SoftAP:未创建  with a tail that is far wider than the field";
    struct Case {
        int id;
        int cursor;  // -1: at the end of the text
    };
    const Case cases[] = {{idc::link_state, 0}, {idc::channel_list, 0}, {idc::net_address, -1}};
    for (const Case& c : cases) {
        dialog.set_text(c.id, long_value);
        auto* edit = get<QLineEdit>(c.id);
        ASSERT_TRUE(spin_until([&] { return edit->text().toStdString() == long_value; })) << c.id;
        // Both sides count UTF-16 units, as QString does, so the byte length of long_value is not
        // the measure here.
        EXPECT_EQ(edit->cursorPosition(), c.cursor < 0 ? edit->text().size() : c.cursor) << c.id;
    }
}

TEST_F(WindowOpsTest, WorkerCallRunsOnTheUiThreadWhileTheWorkerWaits)
{
    std::atomic<Qt::HANDLE> ran_on{nullptr};
    // Connected without a receiver object, the lambda runs in whichever thread changes the text,
    // so the recorded id shows where set_text was really carried out.
    QObject::connect(get<QLineEdit>(idc::sta_ssid), &QLineEdit::textChanged,
                     [&] { ran_on = QThread::currentThreadId(); });
    std::atomic<bool> returned{false};
    // A plain string is enough: the worker writes it before it sets returned, and this thread
    // reads it only after the join.
    std::string read_back;
    std::thread worker([&] {
        dialog.set_text(idc::sta_ssid, "Quellon-AP");
        read_back = dialog.text(idc::sta_ssid);
        returned = true;
    });
    // The worker cannot finish while the UI thread runs no events, however
    // long it is given.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The worker is held at the latest by text(), which needs an answer from the UI thread.
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(spin_until([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(ran_on.load(), QThread::currentThreadId());
    EXPECT_EQ(read_back, "Quellon-AP");
}

TEST_F(WindowOpsTest, MessageBoxFromAWorkerIsModalOnTheDialogUntilClosed)
{
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        dialog.message_box("串口打开失败！");
        returned = true;
    });
    // Though the worker is already running, its box cannot open before this thread runs events, so
    // the watch is in place in time.
    MessageBoxWatch watch([&](QMessageBox& box) {
        EXPECT_EQ(box.thread(), QThread::currentThread());
        EXPECT_EQ(box.parentWidget(), &dialog);
        EXPECT_EQ(box.windowTitle(), "错误");
        EXPECT_EQ(box.text(), "串口打开失败！");
        EXPECT_EQ(box.icon(), QMessageBox::Information);
        EXPECT_FALSE(returned.load()) << "the worker waits while the box is open";
    });
    // The box opens inside this call: an event run here carries out the worker's request, and the
    // box's loop nests in it until the watch clicks OK.
    EXPECT_TRUE(spin_until([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(watch.seen());
}

TEST_F(WindowOpsTest, UiThreadCallsRunDirectly)
{
    dialog.set_check(idc::save_log, 1);
    // No events run between the call and the check, so a call that was merely queued would fail
    // here.
    EXPECT_EQ(dialog.check_state(idc::save_log), BST_CHECKED);
    dialog.enable(idc::open_port, false);
    EXPECT_FALSE(dialog.is_enabled(idc::open_port));
    EXPECT_FALSE(dialog.control(idc::open_port)->isEnabled());
}

TEST_F(WindowOpsTest, GetTextCutsAtTheLimitWithoutSplittingACharacter)
{
    dialog.set_text(idc::sta_ssid, "ab中文");
    char out[8];
    // The limit counts bytes and includes the terminating zero. The text takes 2 + 3 + 3 = 8 bytes
    // in UTF-8; a limit of 6 leaves room for 5, just enough for "ab" and one character of three
    // bytes.
    EXPECT_EQ(dialog.get_text(idc::sta_ssid, out, 6), 5);  // "ab中"
    EXPECT_STREQ(out, "ab中");
    // Now 4 bytes are free, but the third character would end at byte 5, so it is dropped whole
    // and 2 bytes remain.
    EXPECT_EQ(dialog.get_text(idc::sta_ssid, out, 5), 2);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(dialog.get_text(idc::sta_ssid, out, 0), 0);
    // The length is in characters, not in the 8 bytes of the text.
    EXPECT_EQ(dialog.text_length(idc::sta_ssid), 4);
}

TEST_F(WindowOpsTest, AppendsKeepTheirColoursAndGoToTheEnd)
{
    auto* log = get<LogView>(idc::log_view);
    dialog.append(idc::log_view, "ok ");
    dialog.append(idc::log_view, "error\r\n", rgb(255, 0, 0));
    dialog.set_selection(idc::log_view, 0, 2);  // a selection does not move appends
    dialog.append(idc::log_view, "warn", rgb(0, 0, 255));
    EXPECT_EQ(dialog.text(idc::log_view), "ok error\nwarn");
    // "\r\n" counts as one character: 3 for "ok ", 5 for "error", 1 for the line break and 4 for
    // "warn" make 13. That puts "error" at 3 and "warn" at 9.
    EXPECT_EQ(dialog.text_length(idc::log_view), 13);
    EXPECT_EQ(log->colour_at(0), rgb(0, 0, 0));
    EXPECT_EQ(log->colour_at(3), rgb(255, 0, 0));
    EXPECT_EQ(log->colour_at(9), rgb(0, 0, 255));

    // Taking 3 characters off the head moves "error" from 3 to 0 and "warn" from 9 to 6.
    dialog.delete_head(idc::log_view, 3);
    EXPECT_EQ(dialog.text(idc::log_view), "error\nwarn");
    EXPECT_EQ(log->colour_at(0), rgb(255, 0, 0)) << "the colours move with the text";
    EXPECT_EQ(log->colour_at(6), rgb(0, 0, 255));
    // A count of -1 removes the whole text.
    dialog.delete_head(idc::log_view, -1);
    EXPECT_EQ(dialog.text(idc::log_view), "");
}

TEST_F(WindowOpsTest, CharacterSplitAcrossAppendsShowsWholeAndBadBytesShowAsReplacement)
{
    const std::string zhong = "中";
    for (int id : {idc::log_view, idc::net_rx_view}) {
        dialog.append(id, zhong.substr(0, 2));
        // The first append ended after two of the character's three bytes, so the view has to keep
        // them until this one brings the third. The byte FF occurs nowhere in UTF-8 and becomes
        // U+FFFD, which gives three characters with the "!".
        dialog.append(id, zhong.substr(2) + "\xFF!");
        EXPECT_EQ(dialog.text(id), "中\xEF\xBF\xBD!") << id;
        EXPECT_EQ(dialog.text_length(id), 3) << id;
    }
}

TEST_F(WindowOpsTest, CodePageSwitchEmptiesTheViewAndDecodesGb2312)
{
    for (int id : {idc::log_view, idc::net_rx_view}) {
        // Some text must be there first, or the check for an empty view after the switch would
        // prove nothing.
        dialog.append(id, "old");
        ASSERT_TRUE(dialog.set_code_page(id, CodePage::gb2312));
        EXPECT_EQ(dialog.text(id), "") << id;
        dialog.append(id, "\xD6\xD0");
        dialog.append(id, "\xCE");  // split across appends
        dialog.append(id, "\xC4");
        EXPECT_EQ(dialog.text(id), "中文") << id;
    }
}

TEST_F(WindowOpsTest, ScrollToEndShowsTheLastLine)
{
    auto* log = get<LogView>(idc::log_view);
    for (int i = 0; i < 200; ++i) dialog.append(idc::log_view, "line of the console\r\n");
    dialog.scroll_to_end(idc::log_view);
    QScrollBar* bar = log->verticalScrollBar();
    // The test for a maximum above 0 matters: a bar without any range has value and maximum both 0
    // and would pass at once.
    EXPECT_TRUE(spin_until([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    EXPECT_EQ(log->top_line(), log->line_count() - bar->pageStep());
}
}  // namespace

namespace {
// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    std::atomic<int> paints{0};
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        // False passes the event on, so the view still paints while it is counted.
        return false;
    }
};

TEST_F(GuiTest, StreamedTextIsPaintedOnceTheStreamPauses)
{
    auto* log = get<LogView>(idc::log_view);
    // Lets the paints left over from opening the dialog happen before the counter is installed.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    PaintCounter counter;
    // A scroll area draws its content on the viewport, so the paint events arrive there and not at
    // the view itself.
    log->viewport()->installEventFilter(&counter);
    std::thread module([&] {
        for (int i = 0; i < 50; ++i) dialog.append(idc::log_view, "streamed line\r\n");
    });
    // This thread runs no events during the join, so all 50 appends must fit in the queue without
    // waiting for it.
    module.join();
    // Each line is 13 characters and one line break, so the full text is 50 * 14 = 700.
    EXPECT_TRUE(spin_until([&] { return counter.paints >= 1 && dialog.text_length(idc::log_view) == 50 * 14; }));
}

TEST_F(GuiTest, LogViewRepaintsWhileTextKeepsStreaming)
{
    auto* log = get<LogView>(idc::log_view);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    PaintCounter counter;
    log->viewport()->installEventFilter(&counter);
    std::atomic<bool> stop{false}, stopped{false};
    std::thread module([&] {  // a console flood: the next append is always waiting
        while (!stop) {
            dialog.trim_head(idc::log_view, 20479, 100);
            dialog.append(idc::log_view, "[I/sys] heap free 75 bytes\r\n");
            dialog.scroll_to_end(idc::log_view);
        }
        stopped = true;
    });
    // The flood stops only after this wait, so the three paints fall in the middle of it. An
    // EXPECT goes on after a failure, so the thread is still stopped and joined.
    EXPECT_TRUE(spin_until([&] { return counter.paints >= 3; }));
    stop = true;
    spin_until([&] { return stopped.load(); });  // it may wait for room in the queue
    module.join();
}

TEST_F(WindowOpsTest, WorkerAppendsAClearOnTheUiThreadAndAValueQueryKeepTheirOrder)
{
    // The worker's appends are queued; "清屏" on the UI thread applies what
    // was queued before it, then clears; the worker's query after it sees
    // exactly what followed the clear.
    std::atomic<int> phase{0};
    std::string seen;
    int length_seen = -1;
    std::thread worker([&] {
        for (int i = 0; i < 500; ++i) dialog.append(idc::log_view, "before the clear\r\n");
        // All 500 appends have been made by now, though some may still be queued.
        phase = 1;
        wait_until([&] { return phase == 2; });
        dialog.append(idc::log_view, "after");
        length_seen = dialog.text_length(idc::log_view);
        dialog.append(idc::log_view, " and more");
        seen = dialog.text(idc::log_view);
        phase = 3;
    });
    ASSERT_TRUE(spin_until([&] { return phase == 1; }));
    // Part of the lines may already be in the view and the rest in the queue; the clear has to
    // dispose of both.
    dialog.command(idc::clear_view);
    EXPECT_EQ(dialog.text(idc::log_view), "") << "nothing queued before the clear shows after it";
    phase = 2;
    ASSERT_TRUE(spin_until([&] { return phase == 3; }));
    worker.join();
    // The query comes between two appends and must see the first but not the second: 5 is the
    // length of "after".
    EXPECT_EQ(length_seen, 5);
    EXPECT_EQ(seen, "after and more");
}

TEST_F(WindowOpsTest, WorkerChunksJoinedInTheQueueShowAsEachAppliedAloneWould)
{
    // A worker streams coloured chunks with their trims, a status text now
    // and then between them, while the UI thread drains at its own pace: the
    // chunks that join in the queue end in the view exactly as they do in
    // the in-memory window, which applies every chunk alone.
    HeadlessWindow alone;
    std::atomic<bool> done{false};
    auto chunk_of = [](int i) {
        return "line " + std::to_string(i) + (i % 7 == 0 ? " Error\n" : " ok\n") + (i % 3 == 0 ? "part" : "");
    };
    const ColourSpan red_then_blue[] = {{6, rgb(255, 0, 0)}, {1000, rgb(0, 0, 255)}};
    auto feed = [&](Window& w) {
        for (int i = 0; i < 4000; ++i) {
            const std::string bytes = chunk_of(i);
            // Together with the colour for odd i this gives all four mixtures: chunk 5 has spans
            // and a colour, 10 only spans, 1 only a colour and 2 neither.
            const std::span<const ColourSpan> spans =
                i % 5 == 0 ? std::span<const ColourSpan>(red_then_blue) : std::span<const ColourSpan>();
            w.append_chunk(idc::log_view, {bytes, spans, i % 2 ? std::optional<Rgb>(rgb(0, 128, 0)) : std::nullopt,
                                           3 * static_cast<int>(bytes.size())});
            // These calls fall between chunks that could otherwise join in the queue.
            if (i % 500 == 0) w.set_text(idc::status, "status " + std::to_string(i));
        }
    };
    feed(alone);
    std::thread worker([&] {
        feed(dialog);
        done = true;
    });
    ASSERT_TRUE(spin_until([&] { return done.load(); }));
    worker.join();
    const std::string shown = dialog.text(idc::log_view);
    // The texts must agree before the colours are compared, since the loop below uses one position
    // for both windows.
    ASSERT_EQ(shown, alone.text(idc::log_view));
    auto* log = get<LogView>(idc::log_view);
    int position = 0;
    for (const HeadlessWindow::Run& run : alone.runs(idc::log_view))
        for (std::size_t k = 0; k < run.text.size(); ++k, ++position)
            if (run.text[k] != '\n') {
                // The streamed text is ASCII, so a byte index in a run is also a character
                // position in the view. Line breaks are counted in position, but their colour is
                // not compared.
                ASSERT_EQ(log->colour_at(position), run.colour) << "at " << position;
            }
}
}  // namespace

namespace {
// A label that renders its text as markup is narrower than the text itself.
bool shows_literally(const QLabel& label)
{
    // Drawn as markup, "<b>x</b>" needs only the width of the x, while the text itself measures
    // all eight characters. The comparison suits a label that does not wrap, as wrapping may make
    // the hint narrower.
    return label.sizeHint().width() >= label.fontMetrics().horizontalAdvance(label.text());
}

TEST_F(WindowOpsTest, LabelsAndMessageBoxesShowTheirTextNotMarkup)
{
    const std::string markup = "<b>/home/dev/固件</b><br>w600.img";
    for (int id : {idc::status, idc::net_status, idc::net_rx_count, 40027}) {
        dialog.set_text(id, markup);
        EXPECT_EQ(dialog.text(id), markup) << id;
        // The check of the text above is not enough: QLabel returns the same string whether it
        // draws it as markup or not.
        EXPECT_TRUE(shows_literally(*get<QLabel>(id))) << id;
    }

    MessageBoxWatch watch([&](QMessageBox& box) {
        auto* text = box.findChild<QLabel*>("qt_msgbox_label");
        // A failure here leaves only this check; the watch still clicks OK, so the box does not
        // stay open.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text().toStdString(), markup);
        EXPECT_TRUE(shows_literally(*text));
    });
    dialog.message_box(markup);
    EXPECT_TRUE(watch.seen());
}
}  // namespace

namespace {
TEST_F(WindowOpsTest, WorkerCallsGoThroughWhileTheUiThreadSitsInAModalDialog)
{
    struct Case {
        const char* what;
        void (*run_modal)(MainDialog&);  // on the UI thread, returns when closed
    };
    const Case cases[] = {
        {"message box", [](MainDialog& d) { d.message_box("串口选择不正确！"); }},
        {"help", [](MainDialog& d) { d.command(idc::help); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> worker_done{false};
        // Started from the timer and not here, so that its calls are made while the modal dialog
        // is already open.
        std::thread worker;
        bool done_while_modal = false;
        QElapsedTimer clock;
        clock.start();
        QTimer look;  // runs inside the modal dialog's event loop
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            // A thread that has been started stays joinable until the join below, so later ticks
            // do not start another.
            if (!worker.joinable()) {
                worker = std::thread([&] {
                    dialog.set_text(idc::status, "固件已发送50%");
                    dialog.enable(idc::start_upgrade, true);
                    worker_done = true;
                });
            }
            // Read while the dialog is known to be open. Looking at worker_done only after the
            // close could not tell whether the calls went through during it.
            done_while_modal = worker_done;
            // The limit of 20 seconds closes the dialog even if the worker is stuck, so the test
            // fails instead of hanging.
            if (done_while_modal || clock.elapsed() > 20000) modal->close();
        });
        look.start(5);
        c.run_modal(dialog);
        look.stop();
        EXPECT_TRUE(done_while_modal);
        // After a timeout the worker may still be waiting for the UI thread; it needs events to
        // finish, which the join would not give it.
        EXPECT_TRUE(spin_until([&] { return worker_done.load(); }));
        if (worker.joinable()) worker.join();
        EXPECT_EQ(dialog.text(idc::status), "固件已发送50%");
        EXPECT_TRUE(dialog.is_enabled(idc::start_upgrade));
    }
}

// As the headless window: a number that is no control stops the program
// with the number and the operation, also when a worker thread asks.
using WindowOpsDeathTest = GuiTest;

TEST_F(WindowOpsDeathTest, RefusesANumberThatIsNoControl)
{
    // In this style the child process runs the test program afresh up to the death statement. A
    // plain fork would carry over only the calling thread of a process that may have several.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* operation;
        int id;
        std::function<void(MainDialog&)> call;
    };
    const Case cases[] = {
        {"set_text", 40130, [](MainDialog& d) { d.set_text(40130, "x"); }},
        {"check_state", 39999, [](MainDialog& d) { d.check_state(39999); }},
        {"append", -1,
         [](MainDialog& d) {
             // The call is carried out, and refused, on the UI thread.
             std::thread worker([&d] { d.append(-1, "x"); });
             // Runs events until its time is up, so that the queued append is carried out and ends
             // the program here; a join alone would run none.
             spin_until([] { return false; });
             worker.join();
         }},
    };
    for (const Case& c : cases) {
        // A pattern for the error output of the child, for example "set_text.*: 40130 is no
        // control".
        const std::string says = std::string(c.operation) + ".*: " + std::to_string(c.id) + " is no control";
        EXPECT_DEATH(c.call(dialog), says) << c.operation;
    }
}
}  // namespace
