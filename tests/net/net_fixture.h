// What the network panel's end-to-end tests share: socat as the real peer,
// a headless window that counts the calls made on it, keeps every status
// text and holds its own network panel, and the presses of the panel's
// buttons through that panel and the real dispatch.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "app/net_panel.h"
#include "core/control_ids.h"
#include "core/headless_window.h"
#include "net/net_settings.h"
#include "net/sender.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_port.h"  // TempDir, for the peers' pipes and files
#include "tests/support/waiting.h"

inline constexpr const char* closed_text = "已经关闭连接！";

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// socat between one network address and a pair of files: what the test
// writes into the peer's pipe goes out as one chunk or datagram, what
// arrives is written to its output file (or to data_address when given).
// -d -d makes socat name its ports; -t 1 ends it a second after one side
// has ended.
class SocatPeer {
public:
    SocatPeer(const TempDir& dir, const std::string& name, const std::string& network_address,
              const std::string& data_address = {})
        : fifo_(dir.path() + "/" + name + ".in"), out_(dir.path() + "/" + name + ".out"),
          err_(dir.path() + "/" + name + ".err")
    {
        mkfifo(fifo_.c_str(), 0600);
        // Opened for reading and writing, the pipe opens at once and stays
        // open for socat until close_input.
        fifo_fd_ = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
        child_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"socat", "-d", "-d", "-t", "1", network_address,
                                     data_address.empty() ? "OPEN:" + fifo_ + "!!CREATE:" + out_ : data_address},
            std::string(), err_);
    }
    ~SocatPeer() { close_input(); }
    SocatPeer(const SocatPeer&) = delete;
    SocatPeer& operator=(const SocatPeer&) = delete;

    bool started() const { return child_->started() && fifo_fd_ >= 0; }
    // Sends bytes as one write into the pipe.
    bool send(const std::string& bytes)
    {
        return fifo_fd_ >= 0 && ::write(fifo_fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // End of input: socat shuts the sending side of its connection down.
    void close_input()
    {
        if (fifo_fd_ >= 0) ::close(fifo_fd_);
        fifo_fd_ = -1;
    }
    void kill() { child_->signal(SIGKILL); }
    int wait(std::chrono::milliseconds bound) { return child_->wait(bound); }
    std::string received() const { return read_file(out_); }

    // The port socat listens on, once it says so; 0 if it never does.
    int listening_port() { return logged_port(R"(listening on (?:UDP )?AF=2 [0-9.]+:(\d+))"); }
    // The local port of socat's connection, once it says so.
    int local_port() { return logged_port(R"(connected from local address AF=2 [0-9.]+:(\d+))"); }

private:
    int logged_port(const char* pattern)
    {
        const std::regex re(pattern);
        int port = 0;
        wait_until([&] {
            std::smatch m;
            std::string log = read_file(err_);
            if (!std::regex_search(log, m, re)) return false;
            port = std::stoi(m[1]);
            return true;
        });
        return port;
    }

    std::string fifo_, out_, err_;
    int fifo_fd_ = -1;
    std::unique_ptr<ChildProcess> child_;
};

// The headless window of the panel tests. Counts every window call, so that
// a test can see a thread that keeps calling, and keeps the history of the
// panel's status line, so that a text that was replaced at once is seen too.
// Like the Qt dialog it tells its network panel when a box changes that a
// running session follows.
class PanelWindow : public HeadlessWindow {
public:
    NetPanel net;

    PanelWindow()
    {
        on_set_text = [this](int id, const std::string& text) {
            if (id != idc::net_status) return;
            std::lock_guard lock(history_mutex_);
            history_.push_back(text);
        };
    }

    long calls() const { return calls_; }
    std::vector<std::string> statuses()
    {
        std::lock_guard lock(history_mutex_);
        return history_;
    }
    int status_count(const std::string& text)
    {
        int n = 0;
        for (const std::string& s : statuses()) n += s == text;
        return n;
    }
    bool saw_status(const std::string& text) { return status_count(text) > 0; }

    void set_text(int id, std::string_view text) override { ++calls_; HeadlessWindow::set_text(id, text); }
    std::string text(int id) override { ++calls_; return HeadlessWindow::text(id); }
    int text_length(int id) override { ++calls_; return HeadlessWindow::text_length(id); }
    int check_state(int id) override { ++calls_; return HeadlessWindow::check_state(id); }
    void set_check(int id, int checked) override
    {
        HeadlessWindow::set_check(id, checked);
        for (int box : net_live_boxes)
            if (id == box) net.box_changed(id, checked == BST_CHECKED);
    }
    void enable(int id, bool on) override
    {
        ++calls_;
        if (id == idc::net_connect && on) ++clean_ups_;
        HeadlessWindow::enable(id, on);
    }
    // Only the receiver's clean-up enables "连接网络" again.
    long clean_ups() const { return clean_ups_; }
    bool is_enabled(int id) override { ++calls_; return HeadlessWindow::is_enabled(id); }
    void append(int id, std::string_view bytes, std::optional<Rgb> colour = std::nullopt) override
    {
        ++calls_;
        HeadlessWindow::append(id, bytes, colour);
    }
    void delete_head(int id, int count) override { ++calls_; HeadlessWindow::delete_head(id, count); }
    void scroll_to_end(int id) override { ++calls_; HeadlessWindow::scroll_to_end(id); }

private:
    std::atomic<long> calls_{0};
    std::atomic<long> clean_ups_{0};
    std::mutex history_mutex_;
    std::vector<std::string> history_;
};

// Detached receivers and senders may still return from their last window
// call when a test ends, so a test's window lives as long as the process.
inline PanelWindow& new_panel_window()
{
    static auto* const windows = new std::vector<PanelWindow*>;
    PanelWindow* w = new PanelWindow;
    windows->push_back(w);
    // The start-up state of the dialog.
    w->enable(idc::net_disconnect, false);
    w->enable(idc::net_send, false);
    return *w;
}

struct PanelMode {
    bool server;
    bool udp;
};

inline void set_mode(Window& w, PanelMode mode, const std::string& address, const std::string& port)
{
    w.set_check(idc::net_server, mode.server ? BST_CHECKED : 0);
    w.set_check(idc::net_udp, mode.udp ? BST_CHECKED : 0);
    w.set_text(idc::net_address, address);
    w.set_text(idc::net_port, port);
}

// The panel's buttons touch no console: one that never opens serves them all.
inline void press(PanelWindow& w, int id)
{
    static WindowConsole console;
    if (!w.net.command(w, id)) dispatch_command(w, console, id);
}

// The session of the panel's last start.
inline NetSession& session(PanelWindow& w)
{
    return *w.net.session();
}

// One sender on the calling thread, with the fields as "发送数据" reads them.
inline void send_now(PanelWindow& w)
{
    com_tcptx_thread(&w, w.net.session(), read_send_settings(w));
}

// Presses "连接网络" until a receiver has started (one that is still ending
// makes the panel ignore a press) and waits for the end of its start-up;
// true when the set-up succeeded, false when it ended in the clean-up.
inline bool start_receiver(PanelWindow& w)
{
    const long clean_ups_before = w.clean_ups();
    bool started = wait_until([&] {
        const auto before = w.net.session();
        press(w, idc::net_connect);
        return w.net.session() != before;
    });
    if (!started) return false;
    // The start disables the UDP box; only a set-up that succeeded then
    // enables "断开网络".
    auto running = [&] { return w.is_enabled(idc::net_disconnect) && !w.is_enabled(idc::net_udp); };
    auto cleaned_up = [&] { return w.clean_ups() > clean_ups_before; };
    wait_until([&] { return running() || cleaned_up(); });
    return running() && !cleaned_up();
}

// Presses "断开网络" and waits for the clean-up's text.
inline bool stop_receiver(PanelWindow& w, std::chrono::milliseconds bound = default_wait_bound)
{
    int before = w.status_count(closed_text);
    press(w, idc::net_disconnect);
    return wait_until([&] { return w.status_count(closed_text) > before; }, bound);
}

// The local port of the panel's main socket.
inline int panel_port(PanelWindow& w)
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (getsockname(session(w).tcpip_sockfd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
    return ntohs(a.sin_port);
}

inline std::string peer_text(const char* before, int port, const char* after)
{
    return std::string(before) + "127.0.0.1 : " + std::to_string(port) + after;
}
