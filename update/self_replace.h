// Putting a verified package in place of the program file.
//
// The running tool cannot safely overwrite itself while it runs, so it
// starts a copy of itself in a helper mode (an argument vector, no shell) and
// exits. The helper waits until the old process has gone (the end of a pipe
// that only the old process holds open), writes the package beside the
// program file under a temporary name with the program's mode bits, flushes
// it to disk, renames it over the program file in one step, and starts the
// new build with no arguments.
//
// The helper's command line, not meant for users:
//   quellport --replace-helper <fd> <package> <program file> <BLAKE2b-256 hex of the package>
// The digest is the one of the package that the tool verified, so a file
// changed in between replaces nothing.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/message.h"

inline constexpr std::string_view replace_helper_flag = "--replace-helper";

// The start of the name of the temporary file beside the program, followed
// by the helper's process number: ".quellport-new-4711-Ab12Cd".
inline constexpr std::string_view replacement_prefix = ".quellport-new-";

// How long the helper waits for the old process to end before it gives up.
inline constexpr std::chrono::seconds old_process_bound{30};

enum class NoticeKind { error, information };
// Tells the user the outcome: a message box with the caption "quellport" in
// the program, standard error in tests.
using ReplaceNotice = std::function<void(const Message& text, NoticeKind kind)>;

struct ReplaceJob {
    int wait_fd;          // reaches end of file once the old process has exited
    std::string package;  // the verified download, left in place when the replacement fails
    std::string program;  // the program file to replace and then start
    std::string digest;   // package_digest of the verified package
};

// The BLAKE2b-256 hash of bytes, as lower-case hex.
std::string package_digest(std::string_view bytes);

// Tool side: starts the running program in the helper mode for this
// package; false when it cannot be started. The pipe's writing end stays
// open until this process exits.
bool start_replace_helper(const std::string& program, const std::string& package, const std::string& digest);

// Helper side: argv[0] is replace_helper_flag. Returns the exit status:
// 0 replaced (also when the new build could not be started: it is told),
// 255 nothing replaced, 2 a malformed command line.
int replace_helper_main(int argc, char** argv, const ReplaceNotice& notice);

// Removes the temporary files in folder that a replacement left behind (its
// helper was killed while it wrote): those whose helper is no longer
// running. The files of a replacement under way stay.
void remove_left_over_replacements(const std::string& folder);

// The replacement itself, with the wait bound given.
int run_replacement(const ReplaceJob& job, std::chrono::milliseconds wait_bound, const ReplaceNotice& notice);
