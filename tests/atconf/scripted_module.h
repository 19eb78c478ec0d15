// A module that the test plays on the master side of a pseudo-terminal:
// it answers every command line from a table of query values, each answer
// late by a set delay and in the order of the commands, behind the
// command's echo or a line of its own if told, or trickles one byte at a
// time and never ends a line, or talks in lines of its own and never
// answers, or sends each answer in pieces with a pause between them. What
// the simulator cannot be asked
// to do (answer late, send a zero byte in a value) it does here.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedModule {
public:
    using Clock = std::chrono::steady_clock;

    // The query values of a module with a station password, by setting.
    static std::map<std::string, std::string> default_values()
    {
        return {{"WPRT", "0"},      {"ATM", "0"},      {"ATRM", "0,0,10.0.0.2,8080"},
                {"LKSTT", "0"},     {"APLKSTT", "0"},  {"CHL", "1,6"},
                {"SSID", "lab"},    {"KEY", "0,1,secret"}, {"BSSID", "0"},
                {"APSSID", "ap"},   {"APKEY", "1,0,appass"}, {"APENCRY", "0"},
                {"APCHL", "1,11"},  {"QMAC", "286DCD5A0102"}};
    }

    // What comes before each answer.
    enum class Preamble {
        none,
        echo_apart,        // the command's echo at once, the answer in a write of its own
        echo_with_answer,  // the echo and the answer in one write
        own_line,          // a line of the module's own, then the answer, in one write
    };
    static constexpr char own_line[] = "+EVT=WIFI_SCAN_DONE\r\n";

    explicit ScriptedModule(int master) : master_(master), thread_([this] { run(); }) {}
    ~ScriptedModule()
    {
        stop_ = true;
        thread_.join();
    }
    ScriptedModule(const ScriptedModule&) = delete;
    ScriptedModule& operator=(const ScriptedModule&) = delete;

    void set_value(const std::string& setting, const std::string& value)
    {
        std::lock_guard lock(mutex_);
        values_[setting] = value;
    }
    void set_delay(std::chrono::milliseconds delay)
    {
        std::lock_guard lock(mutex_);
        delay_ = delay;
    }
    void set_preamble(Preamble preamble)
    {
        std::lock_guard lock(mutex_);
        preamble_ = preamble;
    }
    // Each answer (with what comes before it) in pieces of size bytes,
    // pause apart.
    void set_pieces(std::size_t size, std::chrono::milliseconds pause)
    {
        std::lock_guard lock(mutex_);
        piece_size_ = size;
        piece_pause_ = pause;
    }
    // After the next command, one byte every period and no line end.
    void set_trickle(std::chrono::milliseconds period)
    {
        std::lock_guard lock(mutex_);
        trickle_ = period;
        trickle_text_ = "x";
    }
    // After the next command, a line of its own every period and no answer.
    void set_chatter(std::chrono::milliseconds period)
    {
        std::lock_guard lock(mutex_);
        trickle_ = period;
        trickle_text_ = own_line;
    }
    // From the count-th command on (counted from 1), no answers at all.
    void fall_silent_at(int count)
    {
        std::lock_guard lock(mutex_);
        silent_from_ = count;
    }
    // No answer is waiting to be sent.
    bool idle() const
    {
        std::lock_guard lock(mutex_);
        return due_.empty();
    }
    // The command lines received, without their line ends.
    std::vector<std::string> commands() const
    {
        std::lock_guard lock(mutex_);
        return commands_;
    }

private:
    struct Due {
        Clock::time_point at;
        std::string bytes;
    };

    std::string answer_to(const std::string& line) const
    {
        if (line == "AT" || line == "AT+RSTF" || line == "AT+Z" || line.find("=!") != std::string::npos) return "+OK\r\n\r\n";
        const std::size_t query = line.find("=?");
        if (line.rfind("AT+", 0) == 0) {
            auto it = values_.find(line.substr(3, query == std::string::npos ? std::string::npos : query - 3));
            if (it != values_.end()) return "+OK=" + it->second + "\r\n\r\n";
        }
        return "+ERR=-2\r\n\r\n";
    }

    void take(const std::string& line, Clock::time_point now)
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(line);
        if (trickle_.count() > 0) {
            trickling_ = true;
            next_trickle_ = now;
        }
        if (trickling_ || (silent_from_ > 0 && static_cast<int>(commands_.size()) >= silent_from_)) return;
        const std::string echo = line + "\r\n";
        if (preamble_ == Preamble::echo_apart) write_all(echo);
        std::string answer = answer_to(line);
        if (preamble_ == Preamble::echo_with_answer) answer = echo + answer;
        if (preamble_ == Preamble::own_line) answer = own_line + answer;
        Clock::time_point at = due_.empty() ? now + delay_ : std::max(now + delay_, due_.back().at);
        const std::size_t piece = piece_size_ > 0 ? piece_size_ : answer.size();
        for (std::size_t from = 0; from < answer.size(); from += piece) {
            if (from > 0) at += piece_pause_;
            due_.push_back({at, answer.substr(from, piece)});
        }
    }

    void send_due(Clock::time_point now)
    {
        std::lock_guard lock(mutex_);
        while (!due_.empty() && due_.front().at <= now) {
            write_all(due_.front().bytes);
            due_.pop_front();
        }
        if (trickling_ && now >= next_trickle_) {
            write_all(trickle_text_);
            next_trickle_ = now + trickle_;
        }
    }

    void write_all(const std::string& bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    void run()
    {
        std::string line;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 2) > 0 && (p.revents & POLLIN)) {
                char buf[512];
                ssize_t n = read(master_, buf, sizeof buf);
                for (ssize_t i = 0; i < n; ++i) {
                    if (buf[i] == '\r') continue;
                    if (buf[i] != '\n') {
                        line += buf[i];
                        continue;
                    }
                    take(line, Clock::now());
                    line.clear();
                }
            }
            send_due(Clock::now());
        }
    }

    const int master_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_ = default_values();
    std::chrono::milliseconds delay_{0};
    std::size_t piece_size_ = 0;
    std::chrono::milliseconds piece_pause_{0};
    Preamble preamble_ = Preamble::none;
    std::chrono::milliseconds trickle_{0};
    std::string trickle_text_;
    bool trickling_ = false;
    Clock::time_point next_trickle_{};
    int silent_from_ = 0;
    std::vector<std::string> commands_;
    std::deque<Due> due_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
