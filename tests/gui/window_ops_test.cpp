// The window operations of the Qt dialog: a worker thread's call runs on
// the UI thread while the worker waits; the rich edits' appends.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <thread>

#include "core/control_ids.h"
#include "gui/rich_edit.h"
#include "gui_fixture.h"

namespace {
using WindowOpsTest = GuiTest;

// A message box runs its own event loop: a timer inside it hands the box to
// check once, then closes it with OK.
class MessageBoxWatch {
public:
    explicit MessageBoxWatch(std::function<void(QMessageBox&)> check)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, check] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || seen_) return;
            seen_ = true;
            check(*box);
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start(5);
    }
    bool seen() const { return seen_; }

private:
    QTimer timer_;
    bool seen_ = false;
};

TEST_F(WindowOpsTest, WorkerCallRunsOnTheUiThreadWhileTheWorkerWaits)
{
    std::atomic<Qt::HANDLE> ran_on{nullptr};
    QObject::connect(get<QLineEdit>(idc::sta_ssid), &QLineEdit::textChanged,
                     [&] { ran_on = QThread::currentThreadId(); });
    std::atomic<bool> returned{false};
    std::string read_back;
    std::thread worker([&] {
        dialog.set_text(idc::sta_ssid, "Quellon-AP");
        read_back = dialog.text(idc::sta_ssid);
        returned = true;
    });
    // The worker cannot finish while the UI thread runs no events, however
    // long it is given.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
    MessageBoxWatch watch([&](QMessageBox& box) {
        EXPECT_EQ(box.thread(), QThread::currentThread());
        EXPECT_EQ(box.parentWidget(), &dialog);
        EXPECT_EQ(box.windowTitle(), "错误");
        EXPECT_EQ(box.text(), "串口打开失败！");
        EXPECT_EQ(box.icon(), QMessageBox::Information);
        EXPECT_FALSE(returned.load()) << "the worker waits while the box is open";
    });
    EXPECT_TRUE(spin_until([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(watch.seen());
}

TEST_F(WindowOpsTest, UiThreadCallsRunDirectly)
{
    dialog.set_check(idc::save_log, 1);
    EXPECT_EQ(dialog.check_state(idc::save_log), BST_CHECKED);
    dialog.enable(idc::open_port, false);
    EXPECT_FALSE(dialog.is_enabled(idc::open_port));
    EXPECT_FALSE(dialog.control(idc::open_port)->isEnabled());
}

TEST_F(WindowOpsTest, GetTextCutsAtTheLimitWithoutSplittingACharacter)
{
    dialog.set_text(idc::sta_ssid, "ab中文");
    char out[8];
    EXPECT_EQ(dialog.get_text(idc::sta_ssid, out, 6), 5);  // "ab中"
    EXPECT_STREQ(out, "ab中");
    EXPECT_EQ(dialog.get_text(idc::sta_ssid, out, 5), 2);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(dialog.get_text(idc::sta_ssid, out, 0), 0);
    EXPECT_EQ(dialog.text_length(idc::sta_ssid), 4);
}

QColor colour_at(RichEdit* edit, int position)
{
    QTextCursor c(edit->document());
    c.setPosition(position + 1);
    return c.charFormat().foreground().color();
}

TEST_F(WindowOpsTest, AppendsKeepTheirColoursAndGoToTheEnd)
{
    auto* log = get<RichEdit>(idc::log_view);
    dialog.append(idc::log_view, "ok ");
    dialog.append(idc::log_view, "error\r\n", rgb(255, 0, 0));
    dialog.set_selection(idc::log_view, 0, 2);  // a selection does not move appends
    dialog.append(idc::log_view, "warn", rgb(0, 0, 255));
    EXPECT_EQ(dialog.text(idc::log_view), "ok error\nwarn");
    EXPECT_EQ(dialog.text_length(idc::log_view), 13);
    EXPECT_EQ(colour_at(log, 0), QColor(Qt::black));
    EXPECT_EQ(colour_at(log, 3), QColor(255, 0, 0));
    EXPECT_EQ(colour_at(log, 9), QColor(0, 0, 255));

    dialog.delete_head(idc::log_view, 3);
    EXPECT_EQ(dialog.text(idc::log_view), "error\nwarn");
    dialog.delete_head(idc::log_view, -1);
    EXPECT_EQ(dialog.text(idc::log_view), "");
}

TEST_F(WindowOpsTest, CharacterSplitAcrossAppendsShowsWholeAndBadBytesShowAsReplacement)
{
    const std::string zhong = "中";
    dialog.append(idc::log_view, zhong.substr(0, 2));
    dialog.append(idc::log_view, zhong.substr(2) + "\xFF!");
    EXPECT_EQ(dialog.text(idc::log_view), "中\xEF\xBF\xBD!");
}

TEST_F(WindowOpsTest, CodePageSwitchEmptiesTheViewAndDecodesGb2312)
{
    dialog.append(idc::log_view, "old");
    ASSERT_TRUE(dialog.set_code_page(idc::log_view, CodePage::gb2312));
    EXPECT_EQ(dialog.text(idc::log_view), "");
    dialog.append(idc::log_view, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(dialog.text(idc::log_view), "中文");
}

TEST_F(WindowOpsTest, ScrollToEndShowsTheLastLine)
{
    auto* log = get<RichEdit>(idc::log_view);
    for (int i = 0; i < 200; ++i) dialog.append(idc::log_view, "line of the console\r\n");
    dialog.scroll_to_end(idc::log_view);
    EXPECT_GT(log->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
}
}  // namespace

namespace {
TEST_F(GuiTest, StreamedTextIsPaintedOnceTheStreamPauses)
{
    auto* log = get<RichEdit>(idc::log_view);
    for (int i = 0; i < 50; ++i) dialog.append(idc::log_view, "streamed line\r\n");
    EXPECT_TRUE(spin_until([&] { return log->updatesEnabled(); }));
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
        return false;
    }
};

TEST_F(GuiTest, LogViewRepaintsWhileTextKeepsStreaming)
{
    auto* log = get<RichEdit>(idc::log_view);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    PaintCounter counter;
    log->viewport()->installEventFilter(&counter);
    std::atomic<bool> stop{false}, stopped{false};
    std::thread module([&] {  // a console flood: the next append is always waiting
        while (!stop) {
            dialog.append(idc::log_view, "[I/sys] heap free 75 bytes\r\n");
            dialog.scroll_to_end(idc::log_view);
        }
        stopped = true;
    });
    EXPECT_TRUE(spin_until([&] { return counter.paints >= 3; }));
    stop = true;
    spin_until([&] { return stopped.load(); });  // its last call needs the UI thread
    module.join();
}
}  // namespace

namespace {
// A label that renders its text as markup is narrower than the text itself.
bool shows_literally(const QLabel& label)
{
    return label.sizeHint().width() >= label.fontMetrics().horizontalAdvance(label.text());
}

TEST_F(WindowOpsTest, LabelsAndMessageBoxesShowTheirTextNotMarkup)
{
    const std::string markup = "<b>/home/dev/固件</b><br>w600.img";
    for (int id : {idc::status, idc::net_status, idc::net_rx_count, 40027}) {
        dialog.set_text(id, markup);
        EXPECT_EQ(dialog.text(id), markup) << id;
        EXPECT_TRUE(shows_literally(*get<QLabel>(id))) << id;
    }

    MessageBoxWatch watch([&](QMessageBox& box) {
        auto* text = box.findChild<QLabel*>("qt_msgbox_label");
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
        std::thread worker;
        bool done_while_modal = false;
        QElapsedTimer clock;
        clock.start();
        QTimer look;  // runs inside the modal dialog's event loop
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            if (!worker.joinable()) {
                worker = std::thread([&] {
                    dialog.set_text(idc::status, "固件已发送50%");
                    dialog.enable(idc::start_upgrade, true);
                    worker_done = true;
                });
            }
            done_while_modal = worker_done;
            if (done_while_modal || clock.elapsed() > 20000) modal->close();
        });
        look.start(5);
        c.run_modal(dialog);
        look.stop();
        EXPECT_TRUE(done_while_modal);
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
             spin_until([] { return false; });
             worker.join();
         }},
    };
    for (const Case& c : cases) {
        const std::string says = std::string(c.operation) + ".*: " + std::to_string(c.id) + " is no control";
        EXPECT_DEATH(c.call(dialog), says) << c.operation;
    }
}
}  // namespace
