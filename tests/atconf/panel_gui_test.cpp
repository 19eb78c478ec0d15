// The configuration buttons of the real Qt dialog against the simulated
// module, with the monitor thread holding the port: the chain runs on the UI
// thread while the monitor's window calls wait for it.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <algorithm>
#include <string>
#include <thread>

#include "app/dispatch.h"
#include "core/control_ids.h"
#include "sim/simulator.h"
#include "tests/atconf/scripted_module.h"
#include "terminal/port_list.h"
#include "tests/gui/gui_fixture.h"

namespace {
using namespace std::chrono_literals;

// A chain that waits for the monitor thread while the monitor waits for the
// UI thread never returns: this ends the test with a message instead of
// hanging it, far beyond what a chain takes.
class DeadlockGuard {
public:
    DeadlockGuard()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, 120s, [this] { return done_; })) {
                  std::fputs("the chain and the monitor thread wait for each other\n", stderr);
                  std::abort();
              }
          })
    {
    }
    ~DeadlockGuard()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

class PanelGuiTest : public GuiTest {
protected:
    ~PanelGuiTest() override
    {
        if (dialog.console().front.open_link()) {
            press(idc::close_port);
            // The monitor thread's last window call disables "停止升级"; the
            // dialog must outlive it.
            EXPECT_TRUE(spin_until(
                [this] { return dialog.is_enabled(idc::open_port) && !dialog.is_enabled(idc::stop_upgrade); }));
        }
        if (sim) sim->stop();
    }
    // A module in the dialog's device folder, its port opened by the button.
    void open_module(const qpsim::Options& options)
    {
        sim = std::make_unique<qpsim::Simulator>(options);
        ASSERT_TRUE(sim->start(port.folder()));
        ASSERT_TRUE(sim->wait_mode(true, 10s));
        fill_comlist(dialog);
        // The fixture's own adapter is preselected; the module is the other entry.
        const std::string module_port = "COM" + std::to_string(sim->com_number());
        ASSERT_TRUE(dialog.port_list_select_entry(idc::port_list, module_port));
        ASSERT_EQ(dialog.text(idc::port_list), module_port);
        press(idc::open_port);
        // The top bar is in its open state (its last control, "启动升级", enabled)
        // before a press of "关闭串口" can count.
        ASSERT_TRUE(spin_until(
            [this] { return dialog.text(idc::status) == "已打开串口！" && dialog.is_enabled(idc::start_upgrade); }));
    }
    void press(int id) { get<QPushButton>(id)->click(); }
    // Presses a configuration button; its chain runs on a worker while the
    // window goes on, and its last window call is the status text.
    void press_chain(int id)
    {
        press(id);
        EXPECT_FALSE(dialog.is_enabled(idc::read_conf)) << "the buttons are disabled while the chain runs";
        EXPECT_TRUE(spin_until([this] { return !conf_chain_running(dialog.console()) && !dialog.text(idc::status).starts_with("正在"); },
                               std::chrono::seconds(60)));
    }
    bool console_goes_on()
    {
        std::string shown = dialog.text(idc::log_view);
        return spin_until([&] { return dialog.text(idc::log_view) != shown; });
    }

    std::unique_ptr<qpsim::Simulator> sim;
};

TEST_F(PanelGuiTest, ReadEditAndWriteThroughTheButtons)
{
    open_module(qpsim::Options{});
    press_chain(idc::read_conf);
    EXPECT_EQ(dialog.text(idc::status), "读取成功!");
    EXPECT_EQ(dialog.text(idc::ap_ssid), "quellport-sim");
    EXPECT_EQ(dialog.text(idc::auto_address), "192.168.1.100");
    EXPECT_EQ(dialog.text(idc::channel_list), "1 2 3 4 5 6 7 8 9 10 11 12 13 14");
    dialog.set_text(idc::sta_ssid, "gui-net");
    dialog.set_check(idc::auto_server, BST_CHECKED);
    dialog.set_text(idc::auto_timeout, "45");
    press_chain(idc::write_conf);
    EXPECT_EQ(dialog.text(idc::status), "配置成功!");
    EXPECT_EQ(sim->saved_config("SSID"), "gui-net");
    EXPECT_EQ(sim->saved_config("ATRM"), "0,1,45,8080");
    for (int id : {idc::read_conf, idc::write_conf, idc::factory_reset}) EXPECT_TRUE(dialog.is_enabled(id)) << id;
    EXPECT_EQ(dialog.text(idc::log_view).find("+OK"), std::string::npos);
}

// Console lines keep the monitor thread in its window calls while a chain
// holds the port: the chain ends (a console line may be taken for its
// answer), and the console goes on.
TEST_F(PanelGuiTest, AChainWhileTheConsoleRunsEnds)
{
    qpsim::Options busy;
    busy.log_rate = 400;
    open_module(busy);
    ASSERT_TRUE(console_goes_on());
    for (int button : {idc::read_conf, idc::write_conf, idc::read_conf}) {
        {
            DeadlockGuard guard;
            press_chain(button);
        }
        std::string status = dialog.text(idc::status);
        EXPECT_TRUE(status == "读取成功!" || status == "配置成功!" || status.rfind("AT指令[", 0) == 0 ||
                    status.rfind("接收AT指令[", 0) == 0)
            << status;
        EXPECT_TRUE(console_goes_on());
    }
}

// Answers the question that the next press opens, once it is up: Yes or No.
void answer_next_question(bool yes, QString* asked)
{
    QTimer::singleShot(0, [yes, asked] {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(spin_until([&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); }));
        *asked = box->text();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
}

// "恢复出厂" asks before it touches the module: No sends nothing; Yes resets
// it, and the fields then show what the restarted module holds.
TEST_F(PanelGuiTest, TheFactoryResetAsksAndThenShowsTheFactoryValues)
{
    open_module(qpsim::Options{});
    press_chain(idc::read_conf);
    ASSERT_TRUE(sim->set_config("SSID", "office"));
    ASSERT_TRUE(sim->set_config("APSSID", "my-ap"));
    dialog.set_text(idc::sta_ssid, "office");
    dialog.set_text(idc::ap_ssid, "my-ap");
    const std::string asked_text = "恢复出厂设置将清除模块的全部配置(SSID、密码等)并重启模块，确定吗？";
    QString asked;
    sim->clear_received();
    answer_next_question(false, &asked);
    press(idc::factory_reset);
    EXPECT_EQ(asked.toStdString(), asked_text);
    EXPECT_FALSE(conf_chain_running(dialog.console()));
    EXPECT_EQ(sim->received_bytes(), "");
    EXPECT_EQ(dialog.text(idc::sta_ssid), "office");
    EXPECT_TRUE(dialog.is_enabled(idc::factory_reset));

    asked.clear();
    answer_next_question(true, &asked);
    press_chain(idc::factory_reset);
    EXPECT_EQ(asked.toStdString(), asked_text);
    EXPECT_EQ(dialog.text(idc::status), "已经恢复出厂设置并重启!");
    EXPECT_EQ(sim->reset_count(), 1);
    EXPECT_EQ(dialog.text(idc::sta_ssid), "");
    EXPECT_EQ(dialog.text(idc::ap_ssid), "quellport-sim");
    EXPECT_EQ(dialog.text(idc::wifi_mode), "0");
}

// The port closes while the question is up (the monitor thread's end
// closes it): a Yes then starts nothing, and the status line says that the
// port is closed, not that a reset runs.
TEST_F(PanelGuiTest, AFactoryResetWhosePortClosedDuringTheQuestionStartsNothing)
{
    open_module(qpsim::Options{});
    sim->clear_received();
    QTimer::singleShot(0, [this] {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(spin_until([&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); }));
        dialog.command(idc::close_port);
        EXPECT_TRUE(spin_until([this] { return dialog.console().front.open_link() == nullptr; }));
        box->button(QMessageBox::Yes)->click();
    });
    press(idc::factory_reset);
    EXPECT_FALSE(conf_chain_running(dialog.console()));
    EXPECT_TRUE(spin_until([this] { return dialog.text(idc::status) == "串口已关闭！"; }));
    EXPECT_TRUE(dialog.is_enabled(idc::factory_reset));
    EXPECT_EQ(sim->received_bytes(), "");
}

// A key typed into its hidden field goes to the module as typed, and a read
// fills the hidden field with the module's key.
TEST_F(PanelGuiTest, HiddenKeysAreWrittenAndReadAsTheyAre)
{
    open_module(qpsim::Options{});
    press_chain(idc::read_conf);
    auto* key = get<QLineEdit>(idc::sta_password);
    ASSERT_EQ(key->echoMode(), QLineEdit::Password);
    key->clear();
    key->setFocus();
    QTest::keyClicks(key, "s3cret pw");
    press_chain(idc::write_conf);
    EXPECT_EQ(dialog.text(idc::status), "配置成功!");
    EXPECT_EQ(sim->saved_config("KEY"), "0,1,s3cret pw");
    dialog.set_text(idc::sta_password, "");
    press_chain(idc::read_conf);
    EXPECT_EQ(dialog.text(idc::sta_password), "s3cret pw");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password) << "a read leaves it hidden";
}

// A line break pasted into a field becomes a space: the module gets one
// command, not a second one behind the line break.
TEST_F(PanelGuiTest, APastedLineBreakBecomesASpace)
{
    open_module(qpsim::Options{});
    press_chain(idc::read_conf);
    auto* ssid = get<QLineEdit>(idc::sta_ssid);
    ssid->clear();
    QApplication::clipboard()->setText("lab\nAT+Z\r\nx");
    ssid->paste();
    EXPECT_EQ(dialog.text(idc::sta_ssid), "lab AT+Z x");
    dialog.set_text(idc::ap_password, "pass\nword");
    EXPECT_EQ(dialog.text(idc::ap_password), "pass word") << "whatever puts it there";
    sim->clear_received();
    press_chain(idc::write_conf);
    EXPECT_EQ(dialog.text(idc::status), "配置成功!");
    EXPECT_EQ(sim->saved_config("SSID"), "lab AT+Z x");
    EXPECT_EQ(sim->saved_config("APKEY"), "1,0,pass word");
    EXPECT_EQ(sim->reset_count(), 0);
}

// How long the window takes to run an event posted now: its answer to
// input, which a chain on the UI thread would hold back for seconds.
qint64 response_ms()
{
    QElapsedTimer posted;
    posted.start();
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    while (!ran) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return posted.elapsed();
}

// A liveness bound, far above the few milliseconds a free event loop takes
// and far below the chain's three seconds.
constexpr qint64 generous_response_ms = 1000;

// A module that trickles a byte every 50 ms and never ends its line: the
// window goes on answering while "读取配置" waits for it, its close box
// works, and "关闭串口" ends the chain.
TEST_F(PanelGuiTest, ATricklingModuleLeavesTheWindowAlive)
{
    fill_comlist(dialog);
    ASSERT_EQ(dialog.text(idc::port_list), "COM201");
    press(idc::open_port);
    ASSERT_TRUE(spin_until(
        [this] { return dialog.text(idc::status) == "已打开串口！" && dialog.is_enabled(idc::start_upgrade); }));
    ScriptedModule module(port.master());
    module.set_trickle(std::chrono::milliseconds(50));

    QElapsedTimer pressing;
    pressing.start();
    press(idc::read_conf);
    EXPECT_LT(pressing.elapsed(), generous_response_ms) << "the button returns at once";
    EXPECT_EQ(dialog.text(idc::status), "正在读取配置...");
    for (int id : {idc::read_conf, idc::write_conf, idc::factory_reset}) EXPECT_FALSE(dialog.is_enabled(id)) << id;
    qint64 slowest = 0;
    EXPECT_TRUE(spin_until([&] {
        slowest = std::max(slowest, response_ms());
        return !conf_chain_running(dialog.console()) && dialog.text(idc::status) != "正在读取配置...";
    }));
    EXPECT_LT(slowest, generous_response_ms);
    EXPECT_EQ(dialog.text(idc::status), "接收AT指令[AT+WPRT=?]回复超时!");
    for (int id : {idc::read_conf, idc::write_conf, idc::factory_reset}) EXPECT_TRUE(dialog.is_enabled(id)) << id;

    // Again, and this time the window is closed and the port too.
    press(idc::read_conf);
    EXPECT_TRUE(conf_chain_running(dialog.console()));
    EXPECT_LT(response_ms(), generous_response_ms);
    EXPECT_TRUE(dialog.close()) << "the close box works during a chain";
    EXPECT_FALSE(dialog.isVisible());
    press(idc::close_port);
    EXPECT_TRUE(spin_until([this] { return !conf_chain_running(dialog.console()) && dialog.text(idc::status) == "串口已关闭！"; }));
    EXPECT_TRUE(dialog.is_enabled(idc::read_conf));
}

}  // namespace
