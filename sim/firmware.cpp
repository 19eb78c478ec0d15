/*
 * Turns the bytes of the serial line into commands and answers. feed passes each byte to the AT or
 * the shell path, as the options say; both collect it in line_ and run the line once take_line_end
 * reports an end. AT answers go through reply, which applies the timing faults, while the shell
 * writes to the host directly. After a restart command feed drops all input until boot clears
 * restarting_.
 */
#include "sim/firmware.h"

#include "sim/console_text.h"

#include <cctype>

namespace qpsim {

namespace {

// The firmware's line buffer; a longer line is refused as a bad format.
constexpr size_t max_line = 1100;
// Replies split by the fault come in pieces of this many bytes.
constexpr size_t split_piece = 3;

constexpr int err_format = -1;
constexpr int err_unsupported = -2;
constexpr int err_operator = -3;
constexpr int err_parameter = -4;

constexpr const char* shell_prompt = "msh />";

std::string upper(std::string text)
{
    // toupper is undefined for negative values, so a char is made unsigned first.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

FirmwareRunner::FirmwareRunner(const Options& options, AtConfig& config, ModuleHost& host)
    : options_(options), config_(config), host_(host)
{
}

void FirmwareRunner::boot(const std::string& image_line)
{
    line_.clear();
    overflow_ = false;
    last_was_cr_ = false;
    echo_ = false;
    restarting_ = false;
    host_.send(firmware_banner(options_, image_line));
}

void FirmwareRunner::feed(const uint8_t* data, size_t size, Clock::time_point now)
{
    // A firmware that is restarting takes no more input, not even the rest
    // of the bytes that brought the restart command.
    for (size_t i = 0; i < size && !restarting_; ++i) {
        if (options_.firmware == Firmware::rtthread)
            feed_shell(data[i]);
        else
            feed_at(data[i], now);
    }
}

// CR ends a line, and so does LF unless it follows a CR (CR LF is one end).
bool FirmwareRunner::take_line_end(uint8_t byte)
{
    const bool was_cr = last_was_cr_;
    // Updated for every byte, so only an LF directly after a CR is swallowed: CR, A, LF makes two
    // line ends.
    last_was_cr_ = byte == '\r';
    return byte == '\r' || (byte == '\n' && !was_cr);
}

void FirmwareRunner::feed_at(uint8_t byte, Clock::time_point now)
{
    // The echo goes out before the byte is handled, so the CR that ends AT+E still follows the old
    // setting and an LF after it the new one.
    if (echo_ && !options_.faults.silent_at)
        host_.send(std::string(1, static_cast<char>(byte)));
    if (take_line_end(byte)) {
        // The line is copied and the buffer emptied before the command runs, so the next line
        // starts clean whatever the outcome.
        const std::string line = line_;
        const bool overflow = overflow_;
        line_.clear();
        overflow_ = false;
        if (overflow)
            reply_error(err_format, now);
        else if (!line.empty())
            run_at(line, now);
        return;
    }
    if (byte == '\b' || byte == 0x7F) {
        if (!line_.empty())
            line_.pop_back();
        return;
    }
    // ESC bursts and other control bytes are not part of a command.
    if (byte < 0x20)
        return;
    // 1100 bytes fit and the next one sets overflow_. It then holds until the line end, so the
    // line is refused even if backspaces shorten it again.
    if (line_.size() >= max_line)
        overflow_ = true;
    else
        line_.push_back(static_cast<char>(byte));
}

// The tests go from the form of the line to its meaning, and the first that fails picks the error
// code. For example at+z=1 has a good form and a known name, but Z takes no argument, so the
// answer is +ERR=-3.
void FirmwareRunner::run_at(const std::string& line, Clock::time_point now)
{
    if (line.size() < 2 || upper(line.substr(0, 2)) != "AT") {
        reply_error(err_format, now);
        return;
    }
    if (line.size() == 2) {
        reply("+OK", now);
        return;
    }
    if (line[2] != '+') {
        reply_error(err_format, now);
        return;
    }
    const std::string rest = line.substr(3);
    const size_t eq = rest.find('=');
    // Without an equals sign eq is npos and substr takes the whole rest. Only the name is put in
    // upper case; the argument keeps its case and may hold further equals signs, as the split is
    // at the first.
    const std::string name = upper(rest.substr(0, eq));
    const bool has_arg = eq != std::string::npos;
    const std::string arg = has_arg ? rest.substr(eq + 1) : std::string();
    const bool is_query = has_arg && arg == "?";
    if (name.empty()) {
        reply_error(err_format, now);
        return;
    }
    // The faults are tested before the name is looked up, so they also work for names config_ does
    // not know, and the command has no effect. If both faults name the same command, silence wins.
    const std::string& ignored = options_.faults.no_reply_command;
    if (!ignored.empty() && AtConfig::normalise(ignored) == name)
        return;
    if (!options_.faults.error_command.empty() && AtConfig::normalise(options_.faults.error_command) == name) {
        reply_error(options_.faults.error_code, now);
        return;
    }
    if (name == "Z" || name == "RSTF" || name == "E" || name == "RST") {
        if (has_arg) {
            reply_error(err_operator, now);
        } else if (name == "Z") {
            // The answer is queued before the restart is asked for, because the host restarts only
            // after everything queued has gone out.
            reply("+OK", now);
            restart();
        } else if (name == "RSTF") {
            config_.request_factory_reset();
            reply("+OK", now);
        } else if (name == "E") {
            echo_ = !echo_;
            reply("+OK", now);
        } else if (options_.firmware == Firmware::esp) {
            reply("OK", now);
            restart();
        } else {
            reply_error(err_unsupported, now);
        }
        return;
    }
    if (!config_.known(name)) {
        reply_error(err_unsupported, now);
        return;
    }
    const bool writable = config_.writable(name);
    // A bare name reads a parameter only if it cannot be written; a writable one needs =? to be
    // read and gets a format error without it.
    if (is_query || (!has_arg && !writable)) {
        reply("+OK=" + config_.query(name, options_.mac), now);
        return;
    }
    if (!has_arg) {
        reply_error(err_format, now);
        return;
    }
    if (!writable) {
        reply_error(err_operator, now);
        return;
    }
    // A leading exclamation mark asks for a persistent change and is not part of the value: =!5
    // sets 5 with persist true. A bare equals sign leaves an empty value for valid to judge.
    const bool persist = !arg.empty() && arg[0] == '!';
    const std::string value = persist ? arg.substr(1) : arg;
    if (!config_.valid(name, value)) {
        reply_error(err_parameter, now);
        return;
    }
    config_.set(name, value, persist);
    reply("+OK", now);
}

void FirmwareRunner::restart()
{
    restarting_ = true;
    host_.restart_when_sent();
}

void FirmwareRunner::reply_error(int code, Clock::time_point now)
{
    reply("+ERR=" + std::to_string(code), now);
}

// A reply is its line, CR LF, and an empty line. The faults may split it
// into pieces or send the empty line apart, later.
void FirmwareRunner::reply(const std::string& body, Clock::time_point now)
{
    const Faults& faults = options_.faults;
    if (faults.silent_at)
        return;
    Clock::time_point at = now;
    if (faults.late_empty_line_ms > 0) {
        send_pieces(body + "\r\n", at);
        // send_pieces has moved at on to the moment of the last piece, so the delay counts from
        // there. With 20 ms between pieces and 100 ms here, the five bytes of +OK CR LF go at 0
        // and 20 ms and the empty line at 120 ms.
        at += std::chrono::milliseconds(faults.late_empty_line_ms);
        host_.send("\r\n", at);
    } else {
        send_pieces(body + "\r\n\r\n", at);
    }
}

void FirmwareRunner::send_pieces(const std::string& text, Clock::time_point& at)
{
    const int pause = options_.faults.split_replies_ms;
    if (pause <= 0) {
        host_.send(text, at);
        return;
    }
    for (size_t pos = 0; pos < text.size(); pos += split_piece) {
        // The first piece waits for nothing: seven bytes go as 3, 3 and 1, after 0, 1 and 2
        // pauses.
        if (pos > 0)
            at += std::chrono::milliseconds(pause);
        host_.send(text.substr(pos, split_piece), at);
    }
}

void FirmwareRunner::feed_shell(uint8_t byte)
{
    const bool silent = options_.faults.silent_at;
    if (take_line_end(byte)) {
        const std::string line = line_;
        line_.clear();
        if (!silent)
            host_.send("\r\n");
        run_shell(line);
        return;
    }
    if (byte == '\b' || byte == 0x7F) {
        if (!line_.empty()) {
            line_.pop_back();
            if (!silent)
                host_.send("\b \b");
        }
        return;
    }
    // Unlike the AT path, a full buffer drops further characters without echo, and the line still
    // runs with its first 1100.
    if (byte < 0x20 || line_.size() >= max_line)
        return;
    line_.push_back(static_cast<char>(byte));
    if (!silent)
        host_.send(std::string(1, static_cast<char>(byte)));
}

void FirmwareRunner::run_shell(const std::string& line)
{
    std::string command = line;
    // For a line of spaces find_first_not_of gives npos, which erases everything; on the empty
    // string the next line's npos + 1 wraps to 0 and erases nothing.
    command.erase(0, command.find_first_not_of(' '));
    command.erase(command.find_last_not_of(' ') + 1);
    // Tested before the silence fault, so a shell that prints nothing can still be restarted.
    if (command == "reboot") {
        restart();
        return;
    }
    if (options_.faults.silent_at)
        return;
    // Commands must match as a whole: "version x" is reported as "version: command not found." An
    // empty line leaves out empty and gets just a new prompt.
    std::string out;
    if (command == "help")
        out = "RT-Thread shell commands:\r\nreboot           - restart the module\r\n"
              "version          - show RT-Thread version information\r\nhelp             - this list\r\n";
    else if (command == "version")
        out = rtthread_logo();
    else if (!command.empty())
        out = command.substr(0, command.find(' ')) + ": command not found.\r\n";
    host_.send(out + shell_prompt);
}

} // namespace qpsim
