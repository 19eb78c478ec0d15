/*
 * Keeps the lines typed on the command line across runs and searches them backwards. Loading reads
 * the file into one text, then checks and parses it; a single fault discards the whole file and
 * leaves an empty history. Saving builds the full text again and replaces the file. A search holds
 * a reference to the list and an age into it, so the list must outlive it and stay unchanged while
 * a match is shown.
 */
#include "terminal/command_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "conf/file_replace.h"

namespace {

// The first line of every history file: a file without it is not ours.
constexpr std::string_view heading = "# quellport command history, oldest first\n";
// The largest file the program writes; anything larger is not read at all.
constexpr std::size_t file_max = heading.size() + RecentCommands::capacity * (RecentCommands::line_max + 1);

// The whole file at path, at most file_max + 1 bytes; none for a missing
// file (why empty) or one that cannot be read (why says so). Only a regular
// file is read, and the open does not wait (a FIFO in its place).
std::optional<std::string> read_bounded(const char* path, std::string& why)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) why = std::string("open: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        why = std::string("fstat: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        why = "not a regular file";
    } else {
        char buffer[8192];
        // The loop ends once text has grown past file_max, so an oversized file still comes back
        // as text and from_file_text rejects it by its size.
        while (text.size() <= file_max) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) why = std::string("read: ") + std::strerror(errno);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // A read error after some good chunks also ends here, so half a file is never returned; why
    // must therefore be empty on entry.
    if (!why.empty()) return std::nullopt;
    return text;
}

}  // namespace

namespace {

// A control character (a line break, a CR that a module takes as the end of
// a command, a zero byte) makes a line something other than one command.
bool holds_control(std::string_view line)
{
    return std::any_of(line.begin(), line.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative without the cast and
        // pass for control characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

}  // namespace

bool RecentCommands::add(std::string_view line)
{
    if (line.empty() || line.size() > line_max || holds_control(line)) return false;
    if (!lines_.empty() && lines_.front() == line) return false;
    lines_.emplace_front(line);
    if (lines_.size() > capacity) lines_.pop_back();
    return true;
}

std::size_t RecentCommands::find_from(std::string_view needle, std::size_t from) const
{
    if (needle.empty()) return npos;
    for (std::size_t age = from; age < lines_.size(); ++age)
        if (lines_[age].find(needle) != std::string::npos) return age;
    return npos;
}

std::string RecentCommands::file_text() const
{
    std::string text(heading);
    // from_file_text adds each line at the front, so writing the oldest first restores the same
    // order.
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line) text.append(*line).push_back('\n');
    return text;
}

std::optional<RecentCommands> RecentCommands::from_file_text(std::string_view text, std::string& why)
{
    if (text.size() > file_max) {
        why = "larger than " + std::to_string(file_max) + " bytes";
        return std::nullopt;
    }
    if (text.substr(0, heading.size()) != heading) {
        why = "no history heading";
        return std::nullopt;
    }
    text.remove_prefix(heading.size());
    // With the final line feed certain, each find below succeeds; npos + 1 would wrap to 0 and
    // remove nothing.
    if (!text.empty() && text.back() != '\n') {
        why = "the last line is cut off";
        return std::nullopt;
    }
    RecentCommands recent;
    for (std::size_t number = 2; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const char* fault = holds_control(line)        ? "holds a control character"
                            : recent.size() == capacity ? "is one line more than the history keeps"
                            : !recent.add(line)         ? "is empty, too long or the same as the one before"
                                                        : nullptr;
        if (fault) {
            why = "line " + std::to_string(number) + " " + fault;
            return std::nullopt;
        }
    }
    return recent;
}

RecentCommands load_recent_commands(const char* path)
{
    std::string why;
    std::optional<std::string> text = read_bounded(path, why);
    std::optional<RecentCommands> recent;
    if (text) recent = RecentCommands::from_file_text(*text, why);
    if (!why.empty())
        std::fprintf(stderr, "command history %s: %s; ignored, and replaced by the next command\n", path, why.c_str());
    return recent ? std::move(*recent) : RecentCommands{};
}

int save_recent_commands(const char* path, const RecentCommands& recent)
{
    errno = 0;
    if (replace_file_contents(path, recent.file_text(), 0600) == 0) return 0;
    std::fprintf(stderr, "command history %s: not saved: %s\n", path, std::strerror(errno != 0 ? errno : EIO));
    return -1;
}

void HistorySearch::again()
{
    if (!active_) {
        active_ = true;
        return;
    }
    if (query_.empty()) {
        query_ = last_query_;
        find_from(0);
    } else {
        // Goes one past the shown match: after a match at age 2 the search resumes at 3. When
        // nothing older matches, match_ stays and the next call tries the same ages again.
        find_from(match_ == RecentCommands::npos ? 0 : match_ + 1);
    }
}

void HistorySearch::type(std::string_view text)
{
    query_ += text;
    // Starts at the shown line itself, since it may hold the longer query too.
    find_from(match_ == RecentCommands::npos ? 0 : match_);
}

void HistorySearch::erase()
{
    if (query_.empty()) return;
    // Whole UTF-8 characters: the continuation bytes go with their lead.
    while (!query_.empty() && (static_cast<unsigned char>(query_.back()) & 0xC0) == 0x80) query_.pop_back();
    if (!query_.empty()) query_.pop_back();
    // find_from keeps the old match on a miss, so it is cleared first; the shorter query may match
    // newer lines, hence the restart at age 0.
    match_ = RecentCommands::npos;
    failing_ = false;
    find_from(0);
}

void HistorySearch::stop()
{
    // An empty query does not overwrite last_query_, so again() can still take up the earlier
    // text. The match is cleared below, so callers read match() before stopping.
    if (!query_.empty()) last_query_ = query_;
    active_ = false;
    failing_ = false;
    query_.clear();
    match_ = RecentCommands::npos;
}

std::optional<std::string> HistorySearch::match() const
{
    if (match_ == RecentCommands::npos) return std::nullopt;
    return recent_.at(match_);
}

void HistorySearch::find_from(std::size_t age)
{
    const std::size_t found = recent_.find_from(query_, age);
    if (found != RecentCommands::npos) {
        match_ = found;
        failing_ = false;
    } else {
        failing_ = !query_.empty();
    }
}
