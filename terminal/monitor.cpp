#include "terminal/monitor.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/control_ids.h"
#include "serial/terminal_port.h"
#include "terminal/port_list.h"
#include "terminal/display.h"
#include "terminal/logfile.h"
#include "terminal/reconnect.h"
#include "terminal/terminal_texts.h"

namespace {
// One wait for data; a close or download request is seen within this time.
constexpr std::chrono::microseconds poll_period = std::chrono::milliseconds(300);
// After a read that emptied the port, the thread lets a stream that goes on
// gather for up to this long before it reads again: the next reads, log
// writes and view updates then come in whole chunks, a few times per
// screen refresh, instead of once for every few hundred bytes. The first
// bytes after a quiet spell are read at once.
constexpr std::chrono::microseconds gather_wait = std::chrono::milliseconds(15);
// A terminal hands its reader at most this much at a time (the line
// discipline's buffer); more waits behind it, in the driver.
constexpr double terminal_buffer = 4096;
// What may gather meanwhile, below that: a fast stream waits less.
constexpr double gather_room = 3 * 1024;

// What is chosen before the port opens and stays fixed while it is open;
// the log and view switches work at any time.
constexpr int open_state_off[] = {idc::open_port, idc::port_list};
constexpr int open_state_on[] = {idc::close_port, idc::choose_firmware, idc::start_upgrade};

// "停止升级" is off either way: no download runs as the port opens or
// closes; only a running download turns it on (run_download).
void show_top_bar_open(Window& w, bool open)
{
    w.enable(idc::stop_upgrade, false);
    for (int id : open_state_off) w.enable(id, !open);
    for (int id : open_state_on) w.enable(id, open);
}

void start_display_and_log(Window& w, ConsoleSession& s)
{
    s.logging = s.settings.save_log;
    if (s.logging) s.log.open(w, s.comnum, s.settings.append_log);
    s.display.start(s.settings.colour_log, s.settings.hex_show);
    if (!s.settings.colour_log) w.set_append_color(idc::log_view, black);
}

// Waits up to one poll period for data on fd, less while the log holds
// bytes that are due before: 1 readable, 0 not, -1 failed.
// poll rather than select: a select set holds descriptors below 1024 only,
// and a busy program can get a port above that. A hang-up or line error
// counts as readable, as select reports it, so that the read shows it.
int wait_readable(const ConsoleSession& s, int fd)
{
    pollfd p{fd, POLLIN, 0};
    const auto period = std::chrono::duration_cast<std::chrono::milliseconds>(poll_period);
    int rc = poll(&p, 1, static_cast<int>(s.log.due_in(period).count()));
    if (rc < 0 && errno == EINTR) return 0;
    if (rc < 0 || (rc > 0 && (p.revents & POLLNVAL))) return -1;
    return rc > 0;
}

// Takes up the switches the user changed while the port is open: the next
// byte is shown and logged as they say now.
void take_up_switches(Window& w, ConsoleSession& s)
{
    const ConsoleSwitches& now = s.share->switches;
    if (const bool save = now.save_log; save != s.logging) {
        s.logging = save;
        if (save) s.log.open(w, s.comnum, now.append_log);
        else s.log.close();
    }
    const bool colour = now.colour_log;
    const bool hex = now.hex_show;
    if (colour == s.display.colorlog && hex == s.display.hexshow) return;
    s.display.switch_view(colour, hex);
    if (!colour) w.set_append_color(idc::log_view, black);
}

// The lines the user sent with the local echo on, before what the module
// answers to them: each on a line of its own, marked "> ", in the view and
// in the log.
void show_sent_lines(Window& w, ConsoleSession& s)
{
    const std::string lines = s.share->sent_lines.take();
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = std::min(lines.find('\n', at), lines.size());
        const std::string_view line = std::string_view(lines).substr(at, end - at);
        std::string logged = s.display.line_open ? "\r\n> " : "> ";
        logged.append(line).append("\r\n");
        s.display.show_sent(w, line);
        if (s.log.is_open())
            s.log.chunk(w, reinterpret_cast<const unsigned char*>(logged.data()), static_cast<int>(logged.size()));
        at = end + 1;
    }
}

// Shows and logs bytes as one read of the port: the display and the log
// carry their state from one to the next.
void show_and_log(Window& w, ConsoleSession& s, const unsigned char* data, int n)
{
    take_up_switches(w, s);
    show_sent_lines(w, s);
    s.display.show_chunk(w, data, n);
    s.log.chunk(w, data, n);
}

// What the module printed while a configuration chain held the port comes
// before anything read after the chain, in chunks as the port gives them.
void show_chain_output(Window& w, ConsoleSession& s, const std::string& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += max_chunk) {
        const int n = static_cast<int>(std::min(bytes.size() - at, static_cast<std::size_t>(max_chunk)));
        show_and_log(w, s, data + at, n);
    }
}

struct ChunkRead {
    ssize_t n;
    int error;  // errno of a failed read
};

// One read of at most a chunk into combuf, under the read side of the
// link's reply lock and nothing else, so that an AT chain holding the write
// side gets the module's replies. What the chain kept of the module's other
// output is taken under the same lock: all of it came before this read.
ChunkRead read_chunk(ConsoleSession& s, int fd, std::string& chain_output)
{
    std::shared_lock lock(s.share->link.reply_lock);
    chain_output = s.share->chain_output.take();
    const ssize_t n = read(fd, s.combuf, max_chunk);
    return {n, n < 0 ? errno : 0};
}

bool nothing_to_read_after_all(const ChunkRead& r)
{
    return r.n < 0 && (r.error == EAGAIN || r.error == EWOULDBLOCK || r.error == EINTR);
}

// A device that reports data and gives none (an unplugged adapter reads 0
// bytes or fails with EIO) shows the read error, once, not once per pass.
void report_read_failure(Window& w, ConsoleSession& s)
{
    if (s.read_failure_shown) return;
    w.set_text(idc::status, text_read_failed);
    s.read_failure_shown = true;
}

// The download asked for runs on this thread; the terminal port's
// descriptor goes to it and comes back locked, and is set up again here (or,
// gone, ends the thread after the box "串口打开失败！").
void run_download(Window& w, ConsoleSession& s)
{
    ConsoleShare& share = *s.share;
    s.log.flush(w);
    w.enable(idc::start_upgrade, false);
    w.enable(idc::stop_upgrade, true);
    if (ConsoleDownload download = share.take_download()) {
        const DownloadReturn back = download(w, {share.link, s.comnum, s.com_bdrate, share.entryupd});
        if (back.port_taken) resume_after_download(w, s, back.handed_back);
    }
    share.entryupd = 0;
    // The download's texts have replaced a read failure shown before it.
    s.read_failure_shown = false;
    w.enable(idc::start_upgrade, true);
    w.enable(idc::stop_upgrade, false);
}

// The adapter went away: the port stays open in the window while the thread
// waits, one check per poll period, for the same adapter to come back, and
// opens it again with the same settings. False when "关闭串口" ended the wait.
bool wait_for_return(Window& w, ConsoleSession& s, const PortIdentity& port)
{
    ConsoleShare& share = *s.share;
    share.link.close();
    s.log.flush(w);
    // No download without a port; the buttons come back with it. The
    // buttons first, the text last: whoever sees the text sees them set.
    w.enable(idc::start_upgrade, false);
    w.enable(idc::stop_upgrade, false);
    w.set_text(idc::status, text_waiting_for_port);
    s.read_failure_shown = false;
    for (;;) {
        std::this_thread::sleep_for(poll_period);
        if (!share.comused) return false;
        int present = present_comnum(port);
        if (present == 0) continue;
        int fd = open_terminal_sequence(present, s.settings.clear_dtr_rts, s.com_bdrate);
        if (fd < 0) continue;  // not ready yet, or taken: the next pass tries again
        share.link.fd = fd;
        s.comnum = present;
        share.comnum = present;
        s.display.forget_escape_carry();
        show_top_bar_open(w, true);
        w.set_text(idc::status, text_reconnected);
        return true;
    }
}

// Times the gathering of a stream: when to wait, and how long.
class Gathering {
public:
    using clock = std::chrono::steady_clock;
    // After a read that left the port empty. A sparse stream (a line now and
    // then) would gather nothing in the wait and only pay for it: the wait
    // is for a stream whose reads follow each other within it. It lasts
    // until about gather_room bytes have come at the stream's recent rate,
    // at most gather_wait. True when it waited: the bytes are there to be
    // read, without a poll to say so.
    bool after_short_read(ssize_t n)
    {
        const clock::time_point now = clock::now();
        bytes_ += static_cast<double>(n);
        const bool dense = now - last_read_ < 2 * gather_wait;
        last_read_ = now;
        // A stream begins with the first bytes after a quiet spell, which
        // leaves a long span since the last short read.
        if (now - since_ >= 2 * gather_wait) stream_since_ = now;
        const double seconds = std::chrono::duration<double>(now - since_).count();
        const double gathered = bytes_;
        // The bytes read from here on came in since this moment: the wait
        // and the reads behind it.
        since_ = now;
        bytes_ = 0;
        note_rate(gathered, seconds, paused_);
        paused_ = false;
        // A stream that filled the terminal's buffer since the last wait
        // outruns it: a short read then says only that the buffer ran dry
        // while more waits behind it, and the thread reads on. A stream
        // younger than the rate's memory has no rate yet to time a wait by:
        // a flood that starts after a quiet spell, or after a slow stream,
        // would overrun a pseudo-terminal's few kilobytes in the wait.
        if (!dense || gathered >= terminal_buffer - max_chunk || now - stream_since_ < rate_memory) return false;
        auto pause = gather_wait;
        if (rate_ > 0) {
            const std::chrono::duration<double> fill(gather_room / rate_);
            pause = std::min(pause, std::chrono::duration_cast<std::chrono::microseconds>(fill));
        }
        std::this_thread::sleep_for(pause);
        last_read_ = clock::now();
        paused_ = true;
        return true;
    }
    void after_full_read(ssize_t n)
    {
        bytes_ += static_cast<double>(n);
        last_read_ = clock::now();
    }

private:
    // The stream's rate, averaged over about rate_memory: the bytes of
    // each span since a wait weigh by the span's length. One span that
    // brought few bytes (the sender's bytes came in a burst just after the
    // read, or this thread was held up) does not make a flood look slow: a
    // wait timed by it would let the flood overrun the terminal's buffer,
    // and the sender's bytes behind it be lost. A span that began with a
    // wait measured the stream over the wait itself: a faster rate found so
    // counts at once, so that a stream that speeds up gets short waits from
    // the next one on.
    void note_rate(double gathered, double seconds, bool after_wait)
    {
        if (seconds <= 0) return;
        const double weight = 1 - std::exp(-seconds / rate_memory.count());
        rate_ += weight * (gathered / seconds - rate_);
        if (after_wait) rate_ = std::max(rate_, gathered / seconds);
    }
    static constexpr std::chrono::duration<double> rate_memory{0.1};
    clock::time_point since_ = clock::now();
    clock::time_point stream_since_ = clock::now();
    clock::time_point last_read_{};
    bool paused_ = false;  // the span since began with a wait
    double bytes_ = 0;
    double rate_ = 0;  // bytes a second
};

void poll_port(Window& w, ConsoleSession& s)
{
    using clock = std::chrono::steady_clock;
    ConsoleShare& share = *s.share;
    const PortIdentity port = identify_port(s.comnum);
    Gathering gathering;
    std::string chain_output;
    // A read that filled a chunk leaves more waiting, most likely: the next
    // pass reads at once, without a wait that would only say so.
    bool more = false;
    for (;;) {
        clock::time_point pass_start = clock::now();
        // A log switched on opens now, not with the next byte; a line sent
        // shows though the module answers nothing.
        take_up_switches(w, s);
        show_sent_lines(w, s);
        int fd = share.link.fd;
        const bool looked = !more;
        int ready = more ? 1 : wait_readable(s, fd);
        more = false;
        if (ready < 0) return;
        if (ready > 0) {
            const ChunkRead r = read_chunk(s, fd, chain_output);
            show_chain_output(w, s, chain_output);
            const ssize_t n = r.n;
            if (n > 0) {
                s.read_failure_shown = false;
                show_and_log(w, s, s.combuf, static_cast<int>(n));
                more = n == max_chunk;
                if (!more && !share.entryupd && share.comused) more = gathering.after_short_read(n);
                else gathering.after_full_read(n);
            } else if (nothing_to_read_after_all(r) && !looked) {
                // The full chunk was all there was: the next pass waits.
            } else if (!nothing_to_read_after_all(r)) {
                report_read_failure(w, s);
                if (!share.entryupd) {
                    if (!wait_for_return(w, s, port)) return;
                    continue;
                }
                // A download asked for goes first, on the port as it is.
                std::this_thread::sleep_until(pass_start + poll_period);
            } else {
                // The device will report readiness again at once: keep to
                // the poll period instead of spinning.
                std::this_thread::sleep_until(pass_start + poll_period);
            }
        } else {
            show_chain_output(w, s, share.chain_output.take());
        }
        s.log.flush_when_due(w);
        if (share.entryupd) {
            run_download(w, s);
            if (share.link.fd == -1) return;
        }
        if (!share.comused) return;
    }
}

void close_port(Window& w, ConsoleSession& s)
{
    s.share->link.close();
    s.share->comused = 0;
    // What a chain kept after the last read still reaches the view and the log.
    show_chain_output(w, s, s.share->chain_output.take());
    s.log.close();
    show_top_bar_open(w, false);
    w.set_text(idc::status, text_port_closed);
}
}  // namespace

void com_thread_entry(Window& w, ConsoleSession& s)
{
    if (s.settings.port.empty()) {
        w.message_box(box_no_port_chosen);
        return;
    }
    int fd = open_terminal_sequence(w, s.comnum, s.settings.clear_dtr_rts, s.com_bdrate);
    if (fd < 0) {
        w.message_box(box_open_failed);
        return;
    }
    s.share->link.fd = fd;
    show_top_bar_open(w, true);
    w.set_text(idc::status, text_port_opened);
    start_display_and_log(w, s);
    poll_port(w, s);
    close_port(w, s);
}
