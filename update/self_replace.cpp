#include "update/self_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/fd_io.h"
#include "files/left_behind.h"
#include "files/regular_file.h"
#include "update/package_verify.h"
#include "update/program_file.h"
#include "update/sodium_ready.h"
#include "update/update_texts.h"

extern char** environ;

namespace {

// The helper finds the pipe's reading end here.
constexpr int helper_wait_fd = 3;
constexpr std::size_t digest_bytes = 32;

std::string hex_of(const unsigned char* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// Starts argv[0] at path with only the standard descriptors and, when
// keep_fd is set, the one at helper_wait_fd.
bool spawn(const std::string& path, std::vector<std::string> args, int keep_fd)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    int first_closed = 3;
    if (keep_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, keep_fd, helper_wait_fd);
        first_closed = helper_wait_fd + 1;
    }
    // The serial port, sockets and log file of the old process stay out of
    // the helper and of the new build.
    posix_spawn_file_actions_addclosefrom_np(&actions, first_closed);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) std::fprintf(stderr, "quellport: cannot start %s: %s\n", path.c_str(), std::strerror(error));
    return error == 0;
}

// True once the writing end of the pipe is closed everywhere, that is when
// the old process has exited; false when bound passes first.
bool wait_for_old_process(int fd, std::chrono::milliseconds bound)
{
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + bound;
    char scratch[64];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = read(fd, scratch, sizeof scratch);
        if (n == 0) return true;
        if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
    }
}

bool fail(const char* step, const std::string& path)
{
    std::fprintf(stderr, "quellport: update: %s %s: %s\n", step, path.c_str(), std::strerror(errno));
    return false;
}

// Copies the package to fd, at most max_package_bytes, and gives the digest
// of what was copied.
bool copy_package(const std::string& package, int to, std::string& digest)
{
    std::string why;
    const int from = open_regular_file(package, O_RDONLY, 0, why);
    if (from < 0) {
        std::fprintf(stderr, "quellport: update: cannot open %s: %s\n", package.c_str(), why.c_str());
        return false;
    }
    sodium_ready();
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, digest_bytes);
    std::vector<unsigned char> buffer(64 * 1024);
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = fail("cannot read", package);
            break;
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        if (total > max_package_bytes) {
            std::fprintf(stderr, "quellport: update: %s is larger than a package may be\n", package.c_str());
            ok = false;
            break;
        }
        crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(n));
        if (const IoResult w = write_all(to, buffer.data(), static_cast<std::size_t>(n)); !w.ok()) {
            errno = w.error;
            ok = fail("cannot write beside the program", package);
            break;
        }
    }
    close(from);
    unsigned char hash[digest_bytes];
    crypto_generichash_final(&state, hash, sizeof hash);
    digest = hex_of(hash, sizeof hash);
    return ok;
}

// The package under a temporary name beside the program, with the
// program's mode bits and on disk, then renamed over it.
bool put_in_place(const ReplaceJob& job)
{
    struct stat program{};
    if (stat(job.program.c_str(), &program) != 0) return fail("cannot look at", job.program);
    std::string temporary = folder_of(job.program) + "/" + name_for_this_process(replacement_prefix);
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create a file beside", job.program);
    std::string digest;
    bool ok = copy_package(job.package, fd, digest);
    if (ok && digest != job.digest) {
        std::fprintf(stderr, "quellport: update: %s changed after it was verified\n", job.package.c_str());
        ok = false;
    }
    if (ok && fchmod(fd, program.st_mode & 07777) != 0) ok = fail("cannot set the mode of", temporary);
    if (ok && fsync(fd) != 0) ok = fail("cannot flush", temporary);
    if (close(fd) != 0 && ok) ok = fail("cannot close", temporary);
    if (ok && rename(temporary.c_str(), job.program.c_str()) != 0) ok = fail("cannot rename over", job.program);
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = open(folder_of(job.program).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}
}  // namespace

void remove_left_over_replacements(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> left_over;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        const std::string path = folder + "/" + entry->d_name;
        // An unnumbered file is an earlier build's helper's: only one
        // replacement of this program runs at a time, and it is this build's.
        if (name.starts_with(replacement_prefix) && is_left_behind(path, name, replacement_prefix).value_or(true))
            left_over.push_back(path);
    }
    closedir(dir);
    for (const std::string& path : left_over)
        if (unlink(path.c_str()) != 0 && errno != ENOENT) fail("cannot remove", path);
}

std::string package_digest(std::string_view bytes)
{
    sodium_ready();
    unsigned char hash[digest_bytes];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    return hex_of(hash, sizeof hash);
}

bool start_replace_helper(const std::string& program, const std::string& package, const std::string& digest)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // /proc/self/exe is the running build even when its file has been
    // renamed or replaced meanwhile.
    const bool started = spawn("/proc/self/exe",
                               {program, std::string(replace_helper_flag), std::to_string(helper_wait_fd), package,
                                program, digest},
                               fds[0]);
    close(fds[0]);
    // The writing end is closed by the exit of this process and nothing
    // else: it is not inherited by any child.
    if (!started) close(fds[1]);
    return started;
}

int replace_helper_main(int argc, char** argv, const ReplaceNotice& notice)
{
    if (argc != 5) {
        std::fprintf(stderr, "quellport: %s takes 4 arguments\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const long fd = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || fd < 0 || fd > 1024) {
        std::fprintf(stderr, "quellport: %s: not a descriptor: %s\n", argv[0], argv[1]);
        return 2;
    }
    return run_replacement({static_cast<int>(fd), argv[2], argv[3], argv[4]},
                           std::chrono::duration_cast<std::chrono::milliseconds>(old_process_bound), notice);
}

int run_replacement(const ReplaceJob& job, std::chrono::milliseconds wait_bound, const ReplaceNotice& notice)
{
    const bool old_gone = wait_for_old_process(job.wait_fd, wait_bound);
    close(job.wait_fd);
    remove_left_over_replacements(folder_of(job.program));
    if (!old_gone) std::fprintf(stderr, "quellport: update: the old process did not end\n");
    if (!old_gone || !put_in_place(job)) {
        notice(update_text::install_by_hand, NoticeKind::error);
        return 255;
    }
    unlink(job.package.c_str());
    if (!spawn(job.program, {job.program}, -1)) notice(update_text::restart_by_hand, NoticeKind::information);
    return 0;
}
