// One console of the window: the settings read when "打开串口" is pressed, the
// part that the window side shares with the running console, and the session
// that the monitor thread owns while it runs.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/control_ids.h"
#include "core/download_rate.h"
#include "core/window_ops.h"
#include "serial/terminal_link.h"
#include "terminal/waiting_bytes.h"
#include "terminal/display.h"
#include "terminal/line_end.h"
#include "terminal/logfile.h"

// The rates that the next open and the next download take; the special
// commands "__vantor__:combdrate:" and "xcombdrate:" change them.
struct ConsoleRates {
    int com_bdrate = 115200;    // terminal rate
    int xcom_bdrate = default_download_rate;  // firmware download rate
};

// The top bar as "打开串口" found it, read once on the UI thread.
struct ConsoleSettings {
    std::string port;            // the chosen COM name, empty for none
    bool clear_dtr_rts = false;  // "RTS"
    bool save_log = false;       // "保存日志"
    bool append_log = false;     // "追加模式"
    bool colour_log = false;     // "彩色日志"
    bool hex_show = false;       // "16进制显示"
    bool hex_send = false;       // "16进制发送"
    ConsoleRates rates;
};
ConsoleSettings read_console_settings(Window& window, const ConsoleRates& rates);

// What a download run on the console's thread is lent of the console.
struct ConsoleLoan {
    TerminalLink& link;                // take() hands the port's descriptor over
    int comnum;                        // the port's number now
    int com_bdrate;                    // the console's rate, which the module goes back to
    const std::atomic<int>& entryupd;  // cleared by "停止升级"
};
// What it gives back: whether it took the port, and the descriptor that came
// back (still locked; -1 when none is left).
struct DownloadReturn {
    bool port_taken = false;
    int handed_back = -1;
};
// A download as the window asked for it ("启动升级"), its settings taken then.
using ConsoleDownload = std::function<DownloadReturn(Window& window, const ConsoleLoan& loan)>;

// The switches of the top bar that a running console takes up from its next
// read on: the UI thread sets them as the user ticks them.
struct ConsoleSwitches {
    // The word of the switch with control id, nullptr for another control.
    std::atomic<bool>* word_of(int id);

    std::atomic<bool> save_log{false};    // "保存日志": the log opens or closes
    std::atomic<bool> append_log{false};  // "追加模式", for the next opening of the log
    std::atomic<bool> colour_log{false};  // "彩色日志"
    std::atomic<bool> hex_show{false};    // "16进制显示"
    std::atomic<bool> hex_send{false};    // "16进制发送", for the next command sent
};
// Their controls, for the window to pass on each change.
inline constexpr int console_switch_ids[] = {idc::save_log, idc::append_log, idc::colour_log, idc::hex_show,
                                             idc::hex_send};

// The part of a running console that the window side reaches: the port that
// the command line, the quick commands and the configuration chains write
// to, and the words by which the UI thread tells the console what to do.
// The window side and the session each hold it for as long as they need it.
class ConsoleShare {
public:
    ConsoleShare(int comnum, bool hexsend) : comnum(comnum) { switches.hex_send = hexsend; }

    TerminalLink link;
    std::atomic<int> comused{1};   // cleared by "关闭串口": the session closes the port and ends
    std::atomic<int> entryupd{0};  // a download is asked for or runs
    std::atomic<int> comnum;       // the port's number, 0 for none; a reconnect may change it
    ConsoleSwitches switches;
    // What the module printed while a configuration chain held the port,
    // for the session to show and log.
    WaitingBytes chain_output;
    // The lines the user sent with the local echo on, each ended by '\n',
    // for the session to show before what the module answers to them.
    WaitingBytes sent_lines;

    // "启动升级": the download goes to the session, which runs it at the end
    // of its pass. False when a download is asked for or runs already.
    bool ask_download(ConsoleDownload download);
    // The download asked for, once; empty when none waits.
    ConsoleDownload take_download();

private:
    std::mutex download_lock_;
    ConsoleDownload download_;
};

// The window side of the console, on the UI thread: the rates of the next
// open and download, and the console opened last.
struct ConsoleFront {
    ConsoleRates rates;
    LineEnd command_end = LineEnd::cr;   // after a line of the command line
    LineEnd quick_end = LineEnd::crlf;   // after a quick command in text mode
    bool echo = false;                   // each line sent is shown in the console, marked as sent
    std::shared_ptr<ConsoleShare> share;  // null before the first open
    // The running console's port for a command, or null when none is open.
    TerminalLink* open_link() const;
    bool hexsend() const { return share && share->switches.hex_send; }
    // Before a line goes to the port: with the echo on, the running console
    // is to show it.
    void echo_sent(std::string_view line) const;
    // A switch of ConsoleSwitches ticked (on) or cleared: the running
    // console takes it up; false for another control.
    bool switch_changed(int id, bool on);
};

// What a running console holds, owned by its monitor thread. Its share is
// made with it, for the window side to take.
struct ConsoleSession {
    explicit ConsoleSession(ConsoleSettings settings);
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    const ConsoleSettings settings;
    const std::shared_ptr<ConsoleShare> share;
    int comnum;            // the number of the chosen port; a reconnect may change it
    const int com_bdrate;  // the rate it opened at, and opens at again after a download
    ConsoleDisplay display;
    ConsoleLog log;
    // The chunk read last; the display and the log take it from here.
    unsigned char combuf[max_chunk];
    // "读取串口发生错误，可能串口已关闭！" is on the status line already.
    bool read_failure_shown = false;
    // "保存日志" as the session last took it up: a log that a write error
    // closed stays closed until the switch goes off and on again.
    bool logging = false;
};
