// One AT request and its reply on the terminal port: the primitive that
// every configuration chain is built from.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/window_ops.h"
#include "serial/terminal_link.h"

// Results of one exchange.
inline constexpr int at_ok = 0;
inline constexpr int at_send_failed = -1;      // "发送AT指令[%s]失败!"
inline constexpr int at_timed_out = -2;        // "接收AT指令[%s]回复超时!"
inline constexpr int at_read_failed = -3;      // "接收AT指令[%s]回复失败!" (also a full buffer)
inline constexpr int at_no_line_end = -4;      // "AT指令[%s]回复格式[%s]错误!"
inline constexpr int at_bad_reply = -5;        // "AT指令[%s]回复格式[%s]错误!!"
inline constexpr int at_error_code = -6;       // "AT指令[%s]接收到错误回复码[%s]!"
inline constexpr int at_stopped = -7;          // "AT指令[%s]被中断!": the port is closing

// The reply buffer of the chains and the reply bytes they let it hold.
inline constexpr int at_reply_buffer_size = 1024;
inline constexpr int at_reply_size = 1019;

// The waits of one chain. The defaults are the module's; a test sets
// shorter ones.
struct AtBounds {
    // From the send of a command to the line end of its answer, however the
    // answer trickles in.
    std::chrono::milliseconds reply{3000};
    // Before a command the line must have been quiet this long, so that a
    // late answer to an earlier command is not taken for its answer ...
    std::chrono::milliseconds settle{50};
    // ... or, on a line that keeps talking, this long has passed.
    std::chrono::milliseconds settle_limit{200};
    // An exchange that is stopped reads on until the line has been quiet
    // this long, at most the reply bound, so that the answer it was owed
    // (or the rest of one) reaches nobody who opens the port next: longer
    // than the pauses of a module whose answer comes in pieces.
    std::chrono::milliseconds stopped_quiet{500};
    // After a command that restarts the module, until it answers "AT" again.
    std::chrono::milliseconds restart{5000};
};

// What an answer must be to count for its command.
enum class AtExpect {
    any_ok,   // "+OK" and anything behind it (a free command: its answer is not known)
    bare_ok,  // exactly "+OK" (a setting command)
    value,    // "+OK=" and a value that passes the shape test
};
using AtShape = bool (*)(std::string_view value);

// How one chain talks on its port: its waits, its stop, and where the
// module's other output goes.
struct ChainResult;

struct AtSettings {
    AtBounds bounds;
    // The port a chain runs on (run_at_chain); null: none open.
    TerminalLink* link = nullptr;
    // While it reads 0 the exchange ends with at_stopped (within a few
    // milliseconds of a wait, and once the line has been quiet for the
    // stopped_quiet bound); null: never.
    const std::atomic<int>* running = nullptr;
    // Output of the module that answers no command (boot text, the echo
    // of a command, its own lines before an answer, what follows an
    // answer): shown on the console; null: dropped.
    std::function<void(std::string_view bytes)> console;
    // A chain that ends stopped tells it here while it still holds the
    // port, so that whoever closes the port next speaks after it; null:
    // nobody is told.
    std::function<void(const ChainResult& result)> stopped;
};

struct AtAnswer {
    int result = at_ok;
    std::string detail;         // what the failure text quotes: the reply, or the error code
    const char* ok = nullptr;   // the answer's "+OK", in the reply buffer
    std::string_view value;     // AtExpect::value: the text behind "+OK=" up to CR LF
    int error = 0;              // the system's reason of a failed write or read
};

// On the port fd: waits until the line has been quiet for the settle time (bounded by the
// settle limit), passing what comes to the console; then writes command
// (ending in CR LF) and collects the answer in reply (room for size bytes
// and a terminating zero) until the line end that completes it, at most
// the reply bound from the send. The answer is the first line that begins
// "+OK" or "+ERR"; the lines before it (the command's echo, the module's
// events and log text) go to the console and leave the buffer. The answer
// is judged against expect (and shape for AtExpect::value): a line
// "+ERR=…" is at_error_code, any other mismatch at_bad_reply. An answer
// that counts is all that stays in reply: what came behind it goes to the
// console. Stopped (at_stopped), it reads on to the console until the line
// has been quiet for the stopped_quiet bound, at most the reply bound.
AtAnswer at_exchange(int fd, const AtSettings& with, const char* command, AtExpect expect, AtShape shape, char* reply,
                     int size);

// The status text of a failed exchange of command (as sent, with its
// CR LF, which the text leaves out); empty for at_ok.
Message at_failure_text(int result, std::string_view command, std::string_view detail);

// The exchange with any "+OK" as success on fd, the failure's status text
// set in window: the first "+OK" in *ok_position when it is not null.
int send_atcmd_with_resp(Window& window, int fd, const char* command, char* reply, char** ok_position, int size,
                         const AtBounds& bounds = {});
