// One AT request and its reply on the terminal port: the primitive that
// every configuration chain is built from.
#pragma once

#include "core/window_ops.h"

// Results of one exchange. Every failure has already set its status text.
inline constexpr int at_ok = 0;
inline constexpr int at_send_failed = -1;      // "发送AT指令[%s]失败!"
inline constexpr int at_timed_out = -2;        // "接收AT指令[%s]回复超时!"
inline constexpr int at_read_failed = -3;      // "接收AT指令[%s]回复失败!" (also a full buffer)
inline constexpr int at_no_line_end = -4;      // "AT指令[%s]回复格式[%s]错误!"
inline constexpr int at_bad_reply = -5;        // "AT指令[%s]回复格式[%s]错误!!"
inline constexpr int at_error_code = -6;       // "AT指令[%s]接收到错误回复码[%s]!"

// The reply buffer of the chains and the reply bytes they let it hold.
inline constexpr int at_reply_buffer_size = 1024;
inline constexpr int at_reply_size = 1019;

// Writes command (zero-terminated, ending in CR LF) to the terminal port fd
// and collects the module's answer in reply, which has room for size bytes
// and a terminating zero. The answer is judged at the first read that
// completes a line end (CR LF, also split across two reads) behind a byte
// other than CR and LF (line ends before those are what is left of the
// previous answer): 0 when the reply holds "+OK"
// (its first "+OK" is stored in *ok_position when ok_position is not null),
// -6 when it holds "+ERR=" and no "+OK", -5 otherwise. Each wait for the
// next bytes lasts up to 3 s. window gets the status text of a failure, the
// command quoted without its CR LF.
int send_atcmd_with_resp(Window& window, int fd, const char* command, char* reply, char** ok_position, int size);
