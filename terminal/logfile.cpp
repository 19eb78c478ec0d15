#include "terminal/logfile.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>

#include "conf/vt_conf.h"
#include "core/control_ids.h"
#include "terminal/terminal_texts.h"

extern char** environ;

namespace {
constexpr const char* log_folder = "logs";

// Why a log could not be opened: the failing operation and the reason; and,
// for a log that opened, why the earlier log could not be kept.
struct OpenFailure {
    std::string what;      // "open: Permission denied", for one
    bool held = false;     // another program holds the log's lock
    std::string not_kept;  // why the earlier log stays under its name, appended to
};

// The failing operation with the system's reason for errno error.
std::string failed(const std::string& operation, int error)
{
    return operation + ": " + std::strerror(error);
}

// The log goes to the file through a buffer: what waits there is written
// once log_flush_size bytes wait, at the latest log_flush_period after the
// first of them was logged (flush_log_when_due), and when the log closes. A
// busy console then costs the file a few writes a second, not one for every
// chunk read; the buffer holds the largest chunk's stamped text beside them.
constexpr std::chrono::milliseconds log_flush_period{100};
constexpr std::size_t log_flush_size = 16 * 1024;
constexpr std::size_t log_buffer_size = 64 * 1024;

// How often a log is opened again when another program moved it aside while
// this one was locking it: each time means that program has just started the
// same log afresh.
constexpr int lock_attempts = 3;

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the log without emptying it and locks it: a second program writing
// the same log is refused before it can empty or tear the first one's file.
// Only a regular file is a log (a FIFO, a device or a symbolic link in its
// place is refused).
// The lock counts only while the name still leads to the file locked, since
// another program may have moved that file aside meanwhile (keep_earlier_log).
// On failure says why in failure and returns -1.
int open_and_lock(const std::string& name, bool append, OpenFailure& failure)
{
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : 0),
                        0666);
        if (fd < 0) {
            failure.what = failed("open", errno);
            return -1;
        }
        struct stat opened, named;
        if (::fstat(fd, &opened) != 0)
            failure.what = failed("fstat", errno);
        else if (!S_ISREG(opened.st_mode))
            failure.what = "open: not a regular file";
        else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            failure.held = errno == EWOULDBLOCK;
            failure.what = failure.held ? "flock: another program writes it" : failed("flock", errno);
        } else if (::stat(name.c_str(), &named) == 0 && same_file(opened, named))
            return fd;
        ::close(fd);
        if (!failure.what.empty()) return -1;
    }
    failure.held = true;
    failure.what = "flock: another program keeps starting it afresh";
    return -1;
}

bool holds_anything(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 && info.st_size > 0;
}

// The earlier logs of a log: name.1 the newest, name.2 the one before it, …
std::string generation(const std::string& name, int n)
{
    return name + "." + std::to_string(n);
}

// How many earlier logs are kept: "keep" of section "LOG" in quellport.conf;
// without the key, or with no count of one or more there, 20.
constexpr int default_generations = 20;
constexpr const char* conf_section = "LOG";
constexpr const char* keep_key = "keep";

int generations_to_keep()
{
    int keep = 0;
    if (vt_conf_get_key_4int(key_file_name, conf_section, keep_key, &keep) == 0 && keep >= 1) return keep;
    return default_generations;
}

// Frees name.1 for the earlier log: the generations from name.1 up to the
// first number that is free move one number up; with none free up to keep,
// name.<keep>, the oldest kept, goes first. Generations above the first free
// number, or above keep (left by a larger count), stay as they are. Only a
// regular file is a generation: anything else in a generation's place (a
// symbolic link, a folder) is neither moved nor removed, and nothing below
// it moves. The renames go from the top down, so one that fails leaves every
// log whole under some name. Returns why name.1 is not free, empty when it is.
std::string shift_generations(const std::string& name, int keep)
{
    int free_at = 0;
    for (int n = 1; n <= keep && free_at == 0; ++n) {
        const std::string path = generation(name, n);
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) {
            if (const int error = errno; error != ENOENT) return failed("lstat " + path, error);
            free_at = n;
        } else if (!S_ISREG(info.st_mode))
            return path + ": " + (S_ISLNK(info.st_mode) ? "a symbolic link" : "not a regular file");
    }
    if (free_at == 0) {
        const std::string oldest = generation(name, keep);
        if (::unlink(oldest.c_str()) != 0) {
            const int error = errno;
            return failed("unlink " + oldest, error);
        }
        free_at = keep;
    }
    for (int n = free_at - 1; n >= 1; --n) {
        const std::string from = generation(name, n), to = generation(name, n + 1);
        if (::rename(from.c_str(), to.c_str()) != 0) {
            const int error = errno;
            return failed("rename " + from + " to " + to, error);
        }
    }
    return "";
}

// Before a log is started afresh, the earlier one becomes name.1, the
// generations before it moving one number up (shift_generations), and the
// new log is a file of its own under name. The earlier log stays locked
// until the new one is, so that no second program starts writing or moving
// the generations in between: the lock on the file under name keeps every
// generation to one program at a time. Returns the new log, or -1 with
// failure said. When the earlier log cannot be moved aside, it stays under
// its name, whole, and is returned to be appended to, the reason in
// failure.not_kept.
int keep_earlier_log(const std::string& name, int earlier, OpenFailure& failure)
{
    const std::string kept = generation(name, 1);
    std::string why = shift_generations(name, generations_to_keep());
    if (why.empty() && ::rename(name.c_str(), kept.c_str()) != 0) {
        const int error = errno;
        why = failed("rename to " + kept, error);
    }
    if (why.empty()) {
        const int fd = open_and_lock(name, false, failure);
        ::close(earlier);
        return fd;
    }
    const int flags = ::fcntl(earlier, F_GETFL);
    if (flags < 0 || ::fcntl(earlier, F_SETFL, flags | O_APPEND) != 0) {
        failure.what = failed("fcntl", errno);
        ::close(earlier);
        return -1;
    }
    failure.not_kept = why;
    return earlier;
}

// The log open and locked, appended to or empty; an earlier log that is
// started afresh is kept first (an empty one is not worth keeping), or
// appended to when it cannot be.
std::FILE* open_locked_log(const std::string& name, bool append, char* buffer, OpenFailure& failure)
{
    int fd = open_and_lock(name, append, failure);
    if (fd >= 0 && !append && holds_anything(fd)) {
        fd = keep_earlier_log(name, fd, failure);
        append = !failure.not_kept.empty();
    }
    if (fd < 0) return nullptr;
    if (!append && ::ftruncate(fd, 0) != 0) failure.what = failed("ftruncate", errno);
    std::FILE* fp = failure.what.empty() ? ::fdopen(fd, append ? "a+" : "w+") : nullptr;
    if (!fp && failure.what.empty()) failure.what = failed("fdopen", errno);
    if (!fp) ::close(fd);
    if (fp) std::setvbuf(fp, buffer, _IOFBF, log_buffer_size);
    return fp;
}

// The folder of the logs, made when missing; a failure is said on standard
// error, and the open that follows says what it means for the log.
void make_log_folder()
{
    if (mkdir(log_folder, 0777) != 0 && errno != EEXIST)
        std::fprintf(stderr, "log folder %s: mkdir: %s\n", log_folder, std::strerror(errno));
}

// Writes a chunk as save2logfile does, flushed afterwards or left in the
// stream's buffer; written gets the count of bytes handed to the stream.
enum class Flush { now, later };
int write_stamped(std::FILE* fp, const unsigned char* data, int len, bool& stamp_due, std::size_t& written,
                  Flush flush);

off_t size_of(std::FILE* fp)
{
    struct stat info;
    return ::fstat(fileno(fp), &info) == 0 ? info.st_size : 0;
}

std::string working_folder()
{
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    return error ? std::string(".") : cwd.string();
}

constexpr const char* opener = "xdg-open";

// The status text for an opener that could not be started (errno value).
Message start_failure_text(int error)
{
    if (error == ENOENT) return text_opener_missing;
    return Message(text_opener_not_started, std::strerror(error));
}

// The status text for an opener that ended with wait status `status`, none
// when it succeeded. The exit codes are the ones xdg-open documents.
std::optional<Message> exit_failure_text(int status, const std::string& path)
{
    if (WIFSIGNALED(status)) return Message(text_opener_signalled, WTERMSIG(status));
    switch (WEXITSTATUS(status)) {
    case 0: return std::nullopt;
    case 2: return Message(text_opener_no_file, path);
    case 3: return text_opener_no_program;
    case 4: return Message(text_opener_program_failed, path);
    default: return Message(text_opener_exit_code, WEXITSTATUS(status));
    }
}

// Starts the desktop's opener on path, no shell in between. A thread of its
// own waits for it, because the opener may stay until the program it started
// ends and the UI thread must not wait for that; when the opener fails, that
// thread puts the reason on the status line. The program ignores SIGPIPE and
// SIGXFSZ, and an ignored signal stays ignored across exec: the opener and
// the file browser it starts get the defaults back.
void show_in_file_browser(Window& window, const std::string& path)
{
    std::string program = opener, arg = path;
    char* argv[] = {program.data(), arg.data(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, opener, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "%s: %s\n", opener, std::strerror(rc));
        window.set_text(idc::status, start_failure_text(rc));
        return;
    }
    std::thread([&window, pid, path] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return;
        }
        // The opener has told standard error why; the user reads it here.
        if (const std::optional<Message> failure = exit_failure_text(status, path))
            window.set_text(idc::status, *failure);
    }).detach();
}
}  // namespace

std::string log_file_name(int comnum)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s/w600_com%d.log", log_folder, comnum);
    return name;
}

ConsoleLog::ConsoleLog() : buffer_(std::make_unique<char[]>(log_buffer_size)) {}

ConsoleLog::~ConsoleLog()
{
    close();
}

bool ConsoleLog::open(Window& window, int comnum, bool append)
{
    close();
    make_log_folder();
    OpenFailure failure;
    log_name = log_file_name(comnum);
    logfp = open_locked_log(log_name, append, buffer_.get(), failure);
    if (!logfp) {
        std::fprintf(stderr, "log file %s: %s\n", log_name.c_str(), failure.what.c_str());
        window.set_text(idc::status, failure.held ? text_log_held : text_log_create_failed);
        return false;
    }
    if (!failure.not_kept.empty()) {
        std::fprintf(stderr, "log file %s: %s; appending to the earlier log\n", log_name.c_str(),
                     failure.not_kept.c_str());
        window.set_text(idc::status, text_log_not_kept);
    }
    log_whole_size = size_of(logfp);
    waiting_ = 0;
    // A new log starts at a line start, whatever the last one ended with.
    log_stamp_due = true;
    return true;
}

void ConsoleLog::chunk(Window& window, const unsigned char* data, int len)
{
    if (!logfp || len <= 0) return;
    errno = 0;
    std::size_t written = 0;
    if (write_stamped(logfp, data, len, log_stamp_due, written, Flush::later) != 0 || std::ferror(logfp)) {
        stop_after_write_error(window, errno != 0 ? errno : EIO);
        return;
    }
    if (waiting_ == 0) waiting_since_ = std::chrono::steady_clock::now();
    waiting_ += written;
    if (waiting_ >= log_flush_size) flush(window);
}

void ConsoleLog::flush(Window& window)
{
    if (!logfp || waiting_ == 0) return;
    errno = 0;
    if (std::fflush(logfp) != 0 || std::ferror(logfp)) {
        stop_after_write_error(window, errno != 0 ? errno : EIO);
        return;
    }
    // The file is locked to this program: it grew by what was written.
    log_whole_size += static_cast<off_t>(waiting_);
    waiting_ = 0;
}

std::chrono::milliseconds ConsoleLog::due_in(std::chrono::milliseconds at_most) const
{
    if (!logfp || waiting_ == 0) return at_most;
    const auto left = waiting_since_ + log_flush_period - std::chrono::steady_clock::now();
    return std::clamp(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(0), at_most);
}

void ConsoleLog::flush_when_due(Window& window)
{
    if (due_in(log_flush_period) == std::chrono::milliseconds(0)) flush(window);
}

void ConsoleLog::close()
{
    waiting_ = 0;
    if (!logfp) return;
    std::fclose(logfp);
    logfp = nullptr;
}

// A write that failed or fell short (a full disk, a file-size limit) ends
// logging for this opening of the port: what was buffered is dropped, the
// torn chunk cut off, the file closed; said once on the status line and on
// standard error. The console carries on.
void ConsoleLog::stop_after_write_error(Window& window, int error)
{
    __fpurge(logfp);
    waiting_ = 0;
    if (::ftruncate(fileno(logfp), log_whole_size) != 0)
        std::fprintf(stderr, "log file %s: ftruncate: %s; its last chunk may be torn\n", log_name.c_str(),
                     std::strerror(errno));
    std::fclose(logfp);
    logfp = nullptr;
    window.set_text(idc::status, text_log_write_failed);
    std::fprintf(stderr, "log file %s: %s; logging stopped until the port is opened again\n", log_name.c_str(),
                 std::strerror(error));
}

namespace {
// "<YYYY.MM.DD hh:mm:ss." of one second of local time. Formatting the
// calendar time costs more than the rest of a line's log write, and a busy
// console writes hundreds of lines a second: the prefix is made once per
// second. One cache per thread: each console writes its log on its own thread.
struct StampPrefix {
    std::time_t second = -1;
    char text[32] = {};
    int length = 0;
};

const StampPrefix& stamp_prefix(std::time_t second)
{
    thread_local StampPrefix cached;
    if (cached.second != second) {
        std::tm local{};
        localtime_r(&second, &local);
        cached.length = std::snprintf(cached.text, sizeof cached.text, "<%04d.%02d.%02d %02d:%02d:%02d.",
                                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                      local.tm_min, local.tm_sec);
        cached.second = second;
    }
    return cached;
}

// The microseconds in six digits, "> " behind them.
int write_micros(char* out, long micros)
{
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<char>('0' + micros % 10);
        micros /= 10;
    }
    out[6] = '>';
    out[7] = ' ';
    return 8;
}

// The stamp for the current local time into out (stamp_size bytes); its length.
constexpr std::size_t stamp_size = sizeof(StampPrefix::text) + 8;
int format_stamp(char* out)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const StampPrefix& prefix = stamp_prefix(now.tv_sec);
    std::memcpy(out, prefix.text, static_cast<std::size_t>(prefix.length));
    return prefix.length + write_micros(out + prefix.length, now.tv_nsec / 1000);
}

// A chunk's stamped text, built in one buffer so that the file gets it in
// one write. A chunk of short lines that does not fit goes in several.
class StampedText {
public:
    StampedText(std::FILE* fp, std::size_t& written) : fp_(fp), written_(written) {}
    void stamp()
    {
        make_room(stamp_size);
        used_ += static_cast<std::size_t>(format_stamp(buffer_ + used_));
    }
    void bytes(const unsigned char* data, std::size_t len)
    {
        while (len > 0) {
            make_room(1);
            const std::size_t n = std::min(len, sizeof buffer_ - used_);
            std::memcpy(buffer_ + used_, data, n);
            used_ += n;
            data += n;
            len -= n;
        }
    }
    void write_out()
    {
        if (used_ > 0) written_ += std::fwrite(buffer_, 1, used_, fp_);
        used_ = 0;
    }

private:
    void make_room(std::size_t n)
    {
        if (sizeof buffer_ - used_ < n) write_out();
    }
    std::FILE* fp_;
    std::size_t& written_;
    // Room for a full chunk of console lines and their stamps.
    char buffer_[4096];
    std::size_t used_ = 0;
};
}  // namespace

int print_tm2file(std::FILE* fp)
{
    char stamp[stamp_size];
    const int length = format_stamp(stamp);
    return static_cast<int>(std::fwrite(stamp, 1, static_cast<std::size_t>(length), fp));
}

namespace {
int write_stamped(std::FILE* fp, const unsigned char* data, int len, bool& stamp_due, std::size_t& written,
                  Flush flush)
{
    written = 0;
    if (len <= 0) return flush == Flush::now ? std::fflush(fp) : 0;
    StampedText out(fp, written);
    if (stamp_due) {
        out.stamp();
        stamp_due = false;
    }
    int start = 0;
    for (int i = 0; i < len; ++i) {
        if (data[i] != '\n') continue;
        out.bytes(data + start, static_cast<std::size_t>(i + 1 - start));
        start = i + 1;
        if (i == len - 1)
            stamp_due = true;
        else
            out.stamp();
    }
    out.bytes(data + start, static_cast<std::size_t>(len - start));
    out.write_out();
    return flush == Flush::now ? std::fflush(fp) : 0;
}
}  // namespace

int save2logfile(std::FILE* fp, const unsigned char* data, int len, bool& stamp_due)
{
    std::size_t written = 0;
    return write_stamped(fp, data, len, stamp_due, written, Flush::now);
}

void open_logfile(Window& window, int comnum)
{
    if (comnum < 1) {
        window.set_text(idc::status, text_log_needs_port);
        return;
    }
    show_in_file_browser(window, working_folder() + "/" + log_file_name(comnum));
}

void open_logdir(Window& window)
{
    show_in_file_browser(window, working_folder() + "/" + log_folder);
}
