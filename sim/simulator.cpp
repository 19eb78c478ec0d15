/*
 * Runs a simulated serial module on a pseudo-terminal. One worker thread repeats step() and
 * wait_for_work(): it reads what the tool wrote, hands it to the bootloader or the firmware
 * according to the mode, runs the timers and writes out the queue into which both put their
 * answers. A restart empties that queue and opens a short window; an ESC in it selects the
 * bootloader, otherwise the firmware boots when it ends. All state sits behind one mutex, which
 * the worker gives up while it sleeps in poll(), and calls from other threads get in then. They
 * leave a request and write to a pipe, which ends the sleep.
 */
#include "sim/simulator.h"

#include "sim/at_config.h"
#include "sim/bootloader.h"
#include "sim/console_text.h"
#include "sim/firmware.h"
#include "sim/line_model.h"
#include "sim/pty_device.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace qpsim {

namespace {

// The ROM bootloader and the console both start at this rate.
constexpr int rom_rate = 115200;
// Console log output is dropped while this much is still queued (a tool
// that does not read loses it, as on a real line).
constexpr size_t max_log_backlog = 16 * 1024;
// Log lines queued back to back are written together up to this size.
constexpr size_t max_log_chunk = 4096;
// The intact bytes kept for received_bytes(); older ones are dropped.
constexpr size_t max_received = 4 * 1024 * 1024;
// While nobody has the line open, the state is looked at this often.
constexpr auto idle_poll = std::chrono::milliseconds(5);
// With pacing or a flood, the loop looks at the line at least this often.
constexpr auto busy_poll = std::chrono::milliseconds(1);
// A restart waits for the queued output at most twice the time the UART
// needs to send it, plus this: bytes the tool does not take by then are
// lost, as on a real line, and the module restarts all the same.
constexpr auto restart_grace = std::chrono::milliseconds(500);
// vanish() waits at most this long for the thread to close the line.
constexpr auto vanish_wait = std::chrono::seconds(2);
// The most that one step reads, and the size of the buffer on the stack.
constexpr size_t read_chunk = 4096;
constexpr uint8_t esc = 0x1B;

// Drops separators and raises the letters, so 28:6d:cd:5a:01:02 becomes 286DCD5A0102.
std::string normalised_mac(const std::string& mac)
{
    std::string digits;
    for (char c : mac) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return digits;
}

} // namespace

// Is itself the ModuleHost, so the firmware and the bootloader answer through a reference to it.
// Those three calls come from the worker with mutex_ already held and must not lock it again, as
// std::mutex is not recursive. The members down to received_ are public because Simulator locks
// the mutex and reads them directly.
class Simulator::Impl : public ModuleHost {
public:
    explicit Impl(Options options);
    ~Impl() override;

    bool start(const std::string& dir, int index);
    void stop();
    void reset();
    void vanish();

    void send(std::string bytes, Clock::time_point not_before) override;
    // Applies at once, also to bytes still queued: whether they are garbled is decided when they
    // are written.
    void set_rate(int rate) override { rate_ = rate; }
    void restart_when_sent() override;
    size_t queued_bytes() const;

    // The mode is off until start(). Then window leads to bootloader or firmware, and a restart
    // leads back to window. Nothing leads out of vanished, and the worker ends there.
    enum class Mode { off, window, bootloader, firmware, vanished };

    void wake();
    void vanish_in(int ms);
    void change_faults(const std::function<void(Faults&)>& change);

    // Guards the fields of this class against the worker; mutable so that const getters can lock
    // it.
    mutable std::mutex mutex_;
    // Notified when the mode changes, when intact bytes arrive and on stop, for the calls that
    // wait with a timeout.
    mutable std::condition_variable changed_;
    // Must stay declared before firmware_ and boot_, as must config_, flash_ and counters_:
    // members are built in this order and those two are given references to them. Through these
    // references a fault changed later takes effect without a restart.
    Options options_;
    PtyDevice pty_;
    AtConfig config_;
    FlashState flash_;
    BootCounters counters_;
    FirmwareRunner firmware_;
    Bootloader boot_;
    Mode mode_ = Mode::off;
    int rate_ = rom_rate;
    // The tool's rate as last seen by look_at_line(); 0 before the first look or for a rate that
    // is not standard.
    int line_rate_ = 0;
    int resets_ = 0;
    std::string received_;

private:
    // One entry of the output queue, either a single send() or several log lines merged.
    struct Chunk {
        std::string bytes;
        Clock::time_point not_before;
        bool log;
    };

    void run();
    void step(Clock::time_point now);
    Clock::time_point next_deadline(Clock::time_point now) const;
    void wait_for_work(std::unique_lock<std::mutex>& lock, Clock::time_point now);
    void look_at_line();
    void read_input(Clock::time_point now);
    void take_bytes(const uint8_t* data, size_t size, Clock::time_point now);
    void write_output(Clock::time_point now);
    void run_timers(Clock::time_point now);
    void console_output(Clock::time_point now);
    void queue_log(std::string line);
    void restart(Clock::time_point now, bool power_on);
    bool restart_due(Clock::time_point now) const;
    void boot_firmware(Clock::time_point now);
    enum class NewImageFault { none, silent, garbage };
    NewImageFault new_image_fault() const;
    void host_garbage();
    void close_line();
    void refill_credits(Clock::time_point now);
    // The rates must be equal. A line rate of 0, meaning not standard, therefore garbles at any
    // real module rate.
    bool garbling() const { return line_rate_ != rate_; }

    std::thread thread_;
    int wake_pipe_[2] = {-1, -1};
    bool stopping_ = false;
    bool running_ = false; // the thread has started and not been joined
    // This request and the next are left by other threads and carried out in step(), so that a
    // running worker's line is closed by the worker itself.
    bool vanish_requested_ = false;
    bool reset_requested_ = false;
    bool listener_ = false;
    // The kernel took less than it was offered; wait_for_work() then asks poll() for room to
    // write.
    bool want_write_ = false;
    bool restart_pending_ = false;
    Clock::time_point restart_by_{};
    Clock::time_point window_end_{};
    // The largest time point stands for no vanishing at all.
    Clock::time_point vanish_at_ = Clock::time_point::max();
    std::deque<Chunk> out_;
    // Bytes of the front chunk already written; it must go back to 0 whenever that chunk leaves
    // the queue.
    size_t out_offset_ = 0;
    // Total size of the log chunks in the queue. A chunk counts in full until its last byte is
    // out.
    size_t log_backlog_ = 0;
    LineCredit in_credit_;
    LineCredit out_credit_;
    uint64_t log_number_ = 0;
    Clock::time_point next_log_{};
    Clock::time_point flood_time_{};
    double flood_credit_ = 0;
};

Simulator::Impl::Impl(Options options)
    : options_(std::move(options)),
      firmware_(options_, config_, *this),
      boot_(options_, flash_, counters_, *this)
{
    // The references handed out above point at options_ itself, so the normalised text is what
    // they see from here on.
    options_.mac = normalised_mac(options_.mac);
    // The option has no effect on a W800.
    flash_.secboot_broken = options_.secboot_erased && options_.chip == Chip::w600;
}

Simulator::Impl::~Impl()
{
    stop();
}

// Returns false when the simulator was started before, or when the link or the pipe cannot be
// made. The lock is held to the end, and since the worker begins by taking it, it cannot run
// before everything here is set.
bool Simulator::Impl::start(const std::string& dir, int index)
{
    std::unique_lock lock(mutex_);
    if (mode_ != Mode::off)
        return false;
    std::string error;
    if (!pty_.open(dir, index, error)) {
        std::cerr << "quellport-sim: " << error << '\n';
        return false;
    }
    // Both ends are non-blocking: wake() must not hang on a full pipe while it holds the lock, and
    // the draining loop has to end once the pipe is empty.
    if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::cerr << "quellport-sim: pipe: " << std::strerror(errno) << '\n';
        pty_.close();
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (options_.faults.vanish_after_ms >= 0)
        vanish_at_ = now + std::chrono::milliseconds(options_.faults.vanish_after_ms);
    // A power-on is not counted as a reset. It puts the mode to window, without which the worker
    // would have nothing to time.
    restart(now, true);
    thread_ = std::thread([this] { run(); });
    running_ = true;
    return true;
}

// Can be called more than once, and the destructor does so too. The join happens without the lock
// because the worker needs it to finish its step. The line and the pipe are closed after the join,
// when no poll() can still be using them.
void Simulator::Impl::stop()
{
    std::thread worker;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake();
        changed_.notify_all();
        // Only one caller joins the thread.
        worker = std::move(thread_);
    }
    if (worker.joinable())
        worker.join();
    std::unique_lock lock(mutex_);
    running_ = false;
    close_line();
    for (int& fd : wake_pipe_) {
        if (fd >= 0)
            ::close(fd);
        // Marks the end as closed, so a second stop() does not close a number the system may have
        // given to another file.
        fd = -1;
    }
}

// Called with the lock held, so the pipe cannot close meanwhile.
void Simulator::Impl::wake()
{
    // Before start() and after stop() there is no pipe, and the call does nothing.
    if (wake_pipe_[1] >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing is lost.
        [[maybe_unused]] ssize_t n = ::write(wake_pipe_[1], &byte, 1);
    }
}

// Leaves a request; the restart itself happens in the worker's next step, so the caller may return
// before it.
void Simulator::Impl::reset()
{
    std::unique_lock lock(mutex_);
    reset_requested_ = true;
    wake();
}

void Simulator::Impl::vanish()
{
    std::unique_lock lock(mutex_);
    // Without a worker nobody would act on the request, so the line is closed right here.
    if (!running_) {
        close_line();
        return;
    }
    vanish_requested_ = true;
    wake();
    // The wait releases the mutex, which the worker needs to close the line. It also ends on
    // stopping_, because stop() closes the line itself.
    changed_.wait_for(lock, vanish_wait, [this] { return mode_ == Mode::vanished || stopping_; });
}

// The time runs from this call, not from start(), and a negative ms cancels a planned vanishing.
// The wake-up is needed because the worker may be asleep until a deadline worked out from the old
// value.
void Simulator::Impl::vanish_in(int ms)
{
    std::unique_lock lock(mutex_);
    options_.faults.vanish_after_ms = ms;
    vanish_at_ = ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
    wake();
}

// Applies the change while the worker is kept out, then wakes it so that its next step uses the
// new values. The function runs before this returns, so it may capture locals by reference.
void Simulator::Impl::change_faults(const std::function<void(Faults&)>& change)
{
    std::unique_lock lock(mutex_);
    change(options_.faults);
    wake();
}

// Takes no lock, since it runs in the worker under the lock. It queues and writes nothing itself;
// write_output() comes last in a step, so an answer that is due can leave in the step that caused
// it.
void Simulator::Impl::send(std::string bytes, Clock::time_point not_before)
{
    if (bytes.empty())
        return;
    out_.push_back(Chunk{std::move(bytes), not_before, false});
}

void Simulator::Impl::queue_log(std::string line)
{
    // Counted whether the line is merged or gets its own chunk. A line of 60 bytes joins a log
    // chunk of 4000, making 4060, but not one of 4050, which would pass 4096.
    log_backlog_ += line.size();
    // Log lines behind a chunk that has not started are merged into it, so
    // a flood is written in few large writes.
    if (!out_.empty() && out_.back().log && (out_.size() > 1 || out_offset_ == 0)
        && out_.back().bytes.size() + line.size() <= max_log_chunk) {
        out_.back().bytes += line;
        return;
    }
    out_.push_back(Chunk{std::move(line), Clock::time_point{}, true});
}

// The module restarts once its UART has sent what is queued: at once when
// the queue has drained, and at the latest when the line would have carried
// it, whether or not the tool reads.
void Simulator::Impl::restart_when_sent()
{
    const Clock::time_point now = Clock::now();
    Clock::time_point last_start = now;
    // A chunk held back until later moves the deadline, so a delayed reply still gets its chance
    // to go out.
    for (const Chunk& chunk : out_)
        last_start = std::max(last_start, chunk.not_before);
    // A byte takes ten bits on the line: 1152 bytes at 115200 need 0.1 s, so the deadline is 0.2 s
    // plus the grace of 0.5 s after the last start. Bytes queued after this call are not counted.
    const std::chrono::duration<double> sending(static_cast<double>(queued_bytes()) * 10.0 / std::max(rate_, 1));
    restart_pending_ = true;
    restart_by_ = last_start + 2 * std::chrono::duration_cast<Clock::duration>(sending) + restart_grace;
}

size_t Simulator::Impl::queued_bytes() const
{
    size_t bytes = 0;
    for (const Chunk& chunk : out_)
        bytes += chunk.bytes.size();
    // Takes off what has already been written of the front chunk; the min keeps the unsigned
    // result from wrapping below zero.
    return bytes - std::min(bytes, out_offset_);
}

bool Simulator::Impl::restart_due(Clock::time_point now) const
{
    return restart_pending_ && (out_.empty() || now >= restart_by_);
}

// Queued output is lost, and the offset and the backlog must be cleared with it because they
// describe that queue. A pending restart is cancelled, so pressing reset during one does not cause
// two. The flash, the counters and the received bytes survive.
void Simulator::Impl::restart(Clock::time_point now, bool power_on)
{
    if (!power_on)
        ++resets_;
    out_.clear();
    out_offset_ = 0;
    log_backlog_ = 0;
    restart_pending_ = false;
    rate_ = rom_rate;
    config_.restart();
    mode_ = Mode::window;
    window_end_ = now + std::chrono::milliseconds(options_.esc_window_ms);
    changed_.notify_all();
}

// Leaves the window for the firmware and its own rate. With the silent fault neither branch below
// runs, so no banner is queued.
void Simulator::Impl::boot_firmware(Clock::time_point now)
{
    mode_ = Mode::firmware;
    rate_ = options_.console_rate;
    if (new_image_fault() == NewImageFault::garbage)
        host_garbage();
    else if (new_image_fault() == NewImageFault::none)
        firmware_.boot(image_summary(flash_.image));
    // Log numbering begins again with each boot, and the flood clock starts now so that time spent
    // in the bootloader earns no output.
    log_number_ = 0;
    next_log_ = now;
    flood_time_ = now;
    flood_credit_ = 0;
    changed_.notify_all();
}

// Needs the lock held. A simulator that was never started stays off; otherwise the mode becomes
// vanished, which ends run() and releases a waiting vanish().
void Simulator::Impl::close_line()
{
    pty_.close();
    if (mode_ != Mode::off)
        mode_ = Mode::vanished;
    changed_.notify_all();
}

void Simulator::Impl::run()
{
    // Held for the whole life of the thread except while wait_for_work() sleeps.
    std::unique_lock lock(mutex_);
    in_credit_.reset(Clock::now());
    out_credit_.reset(Clock::now());
    while (!stopping_ && mode_ != Mode::vanished) {
        const Clock::time_point now = Clock::now();
        step(now);
        // The step may just have closed the line, and then there is nothing left to wait for.
        if (stopping_ || mode_ == Mode::vanished)
            break;
        wait_for_work(lock, now);
    }
}

// The order matters. Vanishing comes first because nothing may use the line afterwards, and a
// reset comes before input so that new bytes meet the fresh window. The line's rate is looked up
// before reading, since it decides on garbling, and writing is last so that it carries what this
// step produced.
void Simulator::Impl::step(Clock::time_point now)
{
    if (vanish_requested_ || now >= vanish_at_) {
        close_line();
        return;
    }
    if (reset_requested_) {
        reset_requested_ = false;
        restart(now, false);
    }
    refill_credits(now);
    look_at_line();
    read_input(now);
    run_timers(now);
    write_output(now);
}

void Simulator::Impl::refill_credits(Clock::time_point now)
{
    // Both directions follow the module's rate. At 115200 that is 11520 bytes per second with at
    // most 46 saved up; at 9600 the cap is the fixed 16.
    const int rate = options_.pace ? rate_ : 0;
    in_credit_.refill(now, rate);
    out_credit_.refill(now, rate);
}

// The tool's rate and whether anybody holds the line open (the master
// reports a hang-up once the last opener has closed the slave).
void Simulator::Impl::look_at_line()
{
    line_rate_ = pty_.line_rate();
    pollfd check{pty_.master(), POLLIN, 0};
    listener_ = ::poll(&check, 1, 0) >= 0 && !(check.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Also once the tool has closed the line: what it wrote before closing has
// left on the wire and reaches the module.
void Simulator::Impl::read_input(Clock::time_point now)
{
    uint8_t buffer[read_chunk];
    // Without pacing the credit is the largest size_t, so read_chunk is the limit.
    const size_t allowed = std::min(read_chunk, in_credit_.bytes(options_.pace));
    if (allowed == 0)
        return;
    const ssize_t n = ::read(pty_.master(), buffer, allowed);
    // Covers both no data at the moment and a slave that is closed; look_at_line() keeps track of
    // the latter.
    if (n <= 0)
        return;
    in_credit_.spend(static_cast<size_t>(n));
    // Done before the bytes are interpreted. Garbled bytes have the top bit set, so an ESC sent at
    // the wrong rate is not taken for one in the window.
    if (garbling())
        garble(buffer, static_cast<size_t>(n));
    take_bytes(buffer, static_cast<size_t>(n), now);
}

// Sends input where the mode says. In the window, bytes before the first ESC are dropped, and the
// rest of the same read already goes to the bootloader: of 41 1B 1B the first is lost, the second
// switches the mode and the third is fed to boot_.
void Simulator::Impl::take_bytes(const uint8_t* data, size_t size, Clock::time_point now)
{
    size_t i = 0;
    while (i < size && mode_ == Mode::window) {
        if (data[i++] == esc) {
            mode_ = Mode::bootloader;
            boot_.enter(now);
            changed_.notify_all();
        }
    }
    // Everything was used up in the window, or the ESC was the last byte.
    if (i == size)
        return;
    if (mode_ == Mode::bootloader) {
        boot_.feed(data + i, size - i, now);
    } else if (mode_ == Mode::firmware && !restart_pending_) {
        // A firmware that is restarting takes no more input.
        if (!garbling()) {
            received_.append(reinterpret_cast<const char*>(data + i), size - i);
            // Past 4 MiB the newest 2 MiB are kept. Cutting to half rather than to the limit
            // avoids moving the whole buffer on every later read.
            if (received_.size() > max_received)
                received_.erase(0, received_.size() - max_received / 2);
            changed_.notify_all();
        }
        // The bytes were recorded above in any case, so received_bytes() also shows what reached
        // an image that does not answer.
        switch (new_image_fault()) {
        case NewImageFault::none: firmware_.feed(data + i, size - i, now); break;
        case NewImageFault::garbage: host_garbage(); break;
        case NewImageFault::silent: break;
        }
    }
}

// A fault of the image the last download wrote, which then runs in place
// of the firmware.
Simulator::Impl::NewImageFault Simulator::Impl::new_image_fault() const
{
    // The image the module was made with is spared, so these faults need a download first. If both
    // are set, silent wins.
    if (!flash_.downloaded)
        return NewImageFault::none;
    if (options_.faults.silent_new_image)
        return NewImageFault::silent;
    return options_.faults.garbage_new_image ? NewImageFault::garbage : NewImageFault::none;
}

// Bytes that are no text: no printable character, no line end.
void Simulator::Impl::host_garbage()
{
    std::string bytes;
    // The values run from 0x80 to 0xFE: i = 1 gives 0xA5, and i = 4 gives 148 % 127 = 21, so 0x95.
    // With the top bit set none can be ASCII.
    for (int i = 0; i < 48; ++i)
        bytes.push_back(static_cast<char>(0x80 + (i * 37) % 0x7F));
    send(std::move(bytes), Clock::time_point{});
}

// Does one thing per step, by mode. It runs after the input, so an ESC read in the very step in
// which the window ends still selects the bootloader.
void Simulator::Impl::run_timers(Clock::time_point now)
{
    if (restart_due(now)) {
        restart(now, false);
        return;
    }
    if (mode_ == Mode::window && now >= window_end_)
        boot_firmware(now);
    else if (mode_ == Mode::bootloader)
        boot_.tick(now);
    else if (mode_ == Mode::firmware && !restart_pending_)
        console_output(now);
}

void Simulator::Impl::console_output(Clock::time_point now)
{
    // At most one line per step. If the console is behind, next_log_ stays in the past and the
    // next step follows without a wait.
    if (options_.log_rate > 0 && now >= next_log_) {
        // A line dropped for a full backlog does not use up a number, so the numbers in the output
        // have no gap from it.
        if (log_backlog_ < max_log_backlog)
            queue_log(log_line(log_number_++));
        // Moves on from the planned time rather than from now, which keeps the average rate when
        // steps come late. The limit of one second bounds the catching up: at 10 lines per second
        // a stall of 5 s is followed by about 10 lines, not 50.
        next_log_ = std::max(now - std::chrono::seconds(1),
                             next_log_ + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(1.0 / options_.log_rate)));
    }
    if (options_.flood_rate > 0) {
        const double seconds = std::chrono::duration<double>(now - flood_time_).count();
        flood_time_ = now;
        // Time is turned into bytes: 2 ms at 1000000 bytes per second add 2000. The cap keeps a
        // long pause from building up more than one full backlog.
        flood_credit_ = std::min(flood_credit_ + seconds * static_cast<double>(options_.flood_rate),
                                 static_cast<double>(max_log_backlog));
        // The last line may push the credit below zero; the debt is paid from the next refill, so
        // the average rate holds.
        while (flood_credit_ > 0 && log_backlog_ < max_log_backlog) {
            std::string line = log_line(log_number_++);
            flood_credit_ -= static_cast<double>(line.size());
            queue_log(std::move(line));
        }
    }
}

// Sends from the front as long as chunks are due. The order is strict: a chunk whose moment has
// not come also holds back those behind it. With no listener a due chunk is thrown away as if it
// had been sent.
void Simulator::Impl::write_output(Clock::time_point now)
{
    want_write_ = false;
    while (!out_.empty() && out_.front().not_before <= now) {
        Chunk& chunk = out_.front();
        if (listener_) {
            const size_t left = chunk.bytes.size() - out_offset_;
            const size_t allowed = std::min(left, out_credit_.bytes(options_.pace));
            if (allowed == 0)
                return;
            // Garbling works on a copy, because after a partial write the rest of the chunk is
            // sent later and must still hold its original bytes.
            std::string bytes = chunk.bytes.substr(out_offset_, allowed);
            if (garbling())
                garble(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
            const ssize_t n = ::write(pty_.master(), bytes.data(), bytes.size());
            if (n < 0) {
                // With the kernel's buffer full the chunk stays at the front and is tried again.
                // An error other than that or an interruption is taken as nobody listening until
                // the next look at the line.
                want_write_ = errno == EAGAIN;
                if (errno != EAGAIN && errno != EINTR)
                    listener_ = false;
                return;
            }
            out_credit_.spend(static_cast<size_t>(n));
            out_offset_ += static_cast<size_t>(n);
            if (out_offset_ < chunk.bytes.size()) {
                // Only a short write by the kernel is worth waiting on.
                want_write_ = static_cast<size_t>(n) < allowed;
                return;
            }
        }
        // Written, or lost because nobody listens.
        if (chunk.log)
            log_backlog_ -= std::min(log_backlog_, chunk.bytes.size());
        out_.pop_front();
        out_offset_ = 0;
        // A chunk with its own moment goes out in a write of its own.
        if (!out_.empty() && out_.front().not_before != Clock::time_point{})
            return;
    }
}

// The earliest moment at which the worker has something to do without new input; the largest time
// point means never.
Clock::time_point Simulator::Impl::next_deadline(Clock::time_point now) const
{
    Clock::time_point next = vanish_at_;
    if (restart_due(now))
        return now;
    if (restart_pending_)
        next = std::min(next, restart_by_);
    if (!out_.empty())
        next = std::min(next, std::max(now + (want_write_ && options_.pace ? busy_poll : Clock::duration{}),
                                       out_.front().not_before));
    if (mode_ == Mode::window)
        next = std::min(next, window_end_);
    if (mode_ == Mode::bootloader)
        next = std::min(next, boot_.next_event());
    if (mode_ == Mode::firmware && options_.log_rate > 0)
        next = std::min(next, next_log_);
    if (mode_ == Mode::firmware && options_.flood_rate > 0)
        next = std::min(next, now + busy_poll);
    if (options_.pace)
        next = std::min(next, now + busy_poll);
    // With no opener the master is left out of the poll, so a tool that opens the line is noticed
    // by looking again at this interval.
    if (!listener_)
        next = std::min(next, now + idle_poll);
    return next;
}

// Sleeps until input, a wake-up or the deadline. It releases the lock meanwhile, so anything may
// have changed on return and the loop works everything out afresh.
void Simulator::Impl::wait_for_work(std::unique_lock<std::mutex>& lock, Clock::time_point now)
{
    const Clock::time_point deadline = next_deadline(now);
    pollfd fds[2] = {{wake_pipe_[0], POLLIN, 0}, {-1, 0, 0}};
    // A paced line without credit is looked at again after busy_poll
    // instead of at once.
    const bool may_read = in_credit_.bytes(options_.pace) > 0;
    // The second entry stays at -1, which poll() ignores, when nobody has the line open: a hang-up
    // is reported whatever events are asked for and would end each sleep at once.
    if (listener_ && (may_read || want_write_)) {
        fds[1].fd = pty_.master();
        fds[1].events = static_cast<short>((may_read ? POLLIN : 0) | (want_write_ ? POLLOUT : 0));
    }
    int timeout_ms = -1;
    if (deadline != Clock::time_point::max()) {
        // Rounded up, as 0.3 ms cut to 0 would make the loop spin until the deadline. A deadline
        // already past gives 0, and a distant one is cut to 1000 ms, after which it is simply
        // worked out again.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        timeout_ms = static_cast<int>(std::clamp<long long>(wait.count(), 0, 1000));
    }
    // A wake() between this and the poll is not lost, because its byte waits in the pipe. The pipe
    // itself stays open, since stop() joins this thread before closing it.
    lock.unlock();
    ::poll(fds, 2, timeout_ms);
    char drain[64];
    // Empties the pipe, so several wake-ups cause one pass and the next poll() does not return for
    // old ones.
    while (::read(wake_pipe_[0], drain, sizeof drain) > 0) {
    }
    lock.lock();
}

// The public face: every call takes the lock.

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defined here, where Impl is complete, as the unique_ptr needs for deleting it. Impl's own
// destructor stops the thread.
Simulator::~Simulator() = default;

// This call, stop(), reset() and vanish() leave the locking to Impl; taking the mutex here as well
// would deadlock.
bool Simulator::start(const std::string& dir, int index)
{
    return impl_->start(dir, index);
}

void Simulator::stop()
{
    impl_->stop();
}

std::string Simulator::device_link() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->pty_.link();
}

std::string Simulator::device_path() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->pty_.slave();
}

// COM numbers start at 1 where links start at 0: ttyS0 is COM1. Before start() the index is -1 and
// the result 0.
int Simulator::com_number() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->pty_.index() + 1;
}

void Simulator::reset()
{
    impl_->reset();
}

void Simulator::vanish()
{
    impl_->vanish();
}

// Also true after stop() on a simulator that had been started.
bool Simulator::vanished() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->mode_ == Impl::Mode::vanished;
}

std::vector<uint8_t> Simulator::flash_image() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->flash_.image;
}

int Simulator::module_rate() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->rate_;
}

// The value from the worker's last look, not a fresh query of the line.
int Simulator::line_rate() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->line_rate_;
}

bool Simulator::in_bootloader() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->mode_ == Impl::Mode::bootloader;
}

bool Simulator::in_firmware() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->mode_ == Impl::Mode::firmware;
}

int Simulator::reset_count() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->resets_;
}

size_t Simulator::queued_output() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->queued_bytes();
}

int Simulator::nak_count() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->counters_.naks;
}

int Simulator::block_count() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->counters_.blocks_stored;
}

// One copy under one lock, so the counts in it belong to the same moment, which separate calls for
// each count cannot promise.
BootCounters Simulator::counters() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->counters_;
}

// Holds what arrived intact while the firmware was running, without bootloader traffic or garbled
// input.
std::string Simulator::received_bytes() const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->received_;
}

// To be called before a command whose echo or effect is awaited; otherwise wait_received() can
// match older text.
void Simulator::clear_received()
{
    std::unique_lock lock(impl_->mutex_);
    impl_->received_.clear();
}

// Searches everything kept so far, so text that came before the call counts and returns at once.
// False means the timeout passed.
bool Simulator::wait_received(const std::string& needle, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->changed_.wait_for(lock, timeout, [&] { return impl_->received_.find(needle) != std::string::npos; });
}

// Waits for the firmware or, with false, for the bootloader. The window satisfies neither, and
// after vanishing the call runs to its timeout.
bool Simulator::wait_mode(bool firmware, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex_);
    const Impl::Mode wanted = firmware ? Impl::Mode::firmware : Impl::Mode::bootloader;
    return impl_->changed_.wait_for(lock, timeout, [&] { return impl_->mode_ == wanted; });
}

std::string Simulator::config(const std::string& at_name) const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->config_.query(at_name, impl_->options_.mac);
}

std::string Simulator::saved_config(const std::string& at_name) const
{
    std::unique_lock lock(impl_->mutex_);
    return impl_->config_.saved(at_name);
}

// A name that cannot be written is refused before anything changes.
bool Simulator::set_config(const std::string& at_name, const std::string& value, bool persist)
{
    std::unique_lock lock(impl_->mutex_);
    if (!impl_->config_.writable(at_name))
        return false;
    impl_->config_.set(at_name, value, persist);
    return true;
}

void Simulator::set_silent_at(bool on)
{
    impl_->change_faults([on](Faults& f) { f.silent_at = on; });
}

void Simulator::set_split_replies(int pause_ms)
{
    impl_->change_faults([pause_ms](Faults& f) { f.split_replies_ms = pause_ms; });
}

void Simulator::set_late_empty_line(int pause_ms)
{
    impl_->change_faults([pause_ms](Faults& f) { f.late_empty_line_ms = pause_ms; });
}

// Command and code change under one lock, so the firmware cannot see a new command with the old
// code.
void Simulator::set_error_reply(const std::string& command, int code)
{
    impl_->change_faults([&](Faults& f) {
        f.error_command = command;
        f.error_code = code;
    });
}

void Simulator::set_no_reply(const std::string& command)
{
    impl_->change_faults([&](Faults& f) { f.no_reply_command = command; });
}

void Simulator::set_nak_every(int n)
{
    impl_->change_faults([n](Faults& f) { f.nak_every = n; });
}

void Simulator::set_nak_run(int n)
{
    impl_->change_faults([n](Faults& f) { f.nak_run = n; });
}

void Simulator::set_bad_reply(int byte)
{
    impl_->change_faults([byte](Faults& f) { f.bad_reply_byte = byte; });
}

void Simulator::set_eot_nak(bool on)
{
    impl_->change_faults([on](Faults& f) { f.eot_nak = on; });
}

void Simulator::set_stall_after(int blocks)
{
    impl_->change_faults([blocks](Faults& f) { f.stall_after_blocks = blocks; });
}

void Simulator::set_no_prompt(bool on)
{
    impl_->change_faults([on](Faults& f) { f.no_prompt = on; });
}

void Simulator::set_silent_new_image(bool on)
{
    impl_->change_faults([on](Faults& f) { f.silent_new_image = on; });
}

void Simulator::set_garbage_new_image(bool on)
{
    impl_->change_faults([on](Faults& f) { f.garbage_new_image = on; });
}

// Counts from now, unlike the command-line option, which counts from the start.
void Simulator::set_vanish_after(int ms)
{
    impl_->vanish_in(ms);
}

} // namespace qpsim
