#include "conf/vt_conf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conf/file_replace.h"

namespace {

// The file is read in pieces of at most this many characters; a longer line
// is handed on as several lines. A key line written back obeys the same
// bound, so that it reads back as one line.
constexpr std::size_t line_max = 255;
// Room for a value as the string reader returns it, with its terminator.
constexpr std::size_t value_room = line_max + 1;
// Room for the text of a number.
constexpr std::size_t number_room = 64;
// The most of a file that is read, and the largest file text the writer
// rebuilds: far beyond 20 quick commands of a full line each with their
// comments, and it bounds the time and memory a runaway file (a huge log
// under that name) could take.
constexpr std::size_t file_max = std::size_t{1} << 20;

// Opens the key file for reading, closed on exec so that no process started
// meanwhile (the file browser, an installed update) inherits it. Only a
// regular file is read: a FIFO would block the open until someone writes
// into it, a device such as /dev/zero never ends. The open itself does not
// wait (O_NONBLOCK), the type is checked on what was opened (a link to any
// of them is the same).
std::FILE* open_for_reading(const char* path)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* fp = ::fdopen(fd, "r");
    if (!fp) ::close(fd);
    return fp;
}

struct FileCloser {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Closes the file now and tells whether that succeeded.
bool close_file(FilePtr& fp)
{
    return std::fclose(fp.release()) == 0;
}

// Hands out the file's lines as raw pieces: up to line_max bytes, ending
// after a line feed when one comes first. Bytes are kept as they are, NUL
// included, so that copied lines come through unchanged. Stops after
// file_max bytes; a file that goes on behind them counts as failed.
class LineReader {
public:
    explicit LineReader(std::FILE* fp) : fp_(fp) {}

    bool next()
    {
        length_ = 0;
        int ch;
        while (length_ < line_max && (ch = next_byte()) != EOF) {
            piece_[length_++] = static_cast<char>(ch);
            if (ch == '\n') break;
        }
        return length_ > 0;
    }
    std::string_view piece() const { return {piece_, length_}; }
    bool failed() const { return too_long_ || std::ferror(fp_) != 0; }

private:
    int next_byte()
    {
        if (too_long_) return EOF;
        int ch = std::getc(fp_);
        if (ch != EOF && ++read_ > file_max) {
            too_long_ = true;
            return EOF;
        }
        return ch;
    }
    std::FILE* fp_;
    char piece_[line_max];
    std::size_t length_ = 0;
    std::size_t read_ = 0;
    bool too_long_ = false;
};

// The text of a piece as the line rules see it: up to its first NUL.
std::string_view text_of(std::string_view piece)
{
    return piece.substr(0, std::min(piece.find('\0'), piece.size()));
}

bool begins_with(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool is_header_of(std::string_view line, std::string_view section)
{
    return line.size() >= section.size() + 2 && line[0] == '[' &&
           line.substr(1, section.size()) == section && line[section.size() + 1] == ']';
}

bool is_comment(std::string_view line)
{
    return !line.empty() && line[0] == '#';
}

bool starts_section(std::string_view line)
{
    return !line.empty() && line[0] == '[';
}

struct KeyLine {
    std::string_view key;    // everything before the first "=", blanks included
    std::string_view value;  // everything after it, without the line feed
};

// A key line holds at least one "="; the stored key matches when it begins
// with the requested key.
bool matching_key_line(std::string_view line, std::string_view key, KeyLine& found)
{
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    found.key = line.substr(0, equals);
    if (!begins_with(found.key, key)) return false;
    found.value = line.substr(equals + 1);
    if (!found.value.empty() && found.value.back() == '\n') found.value.remove_suffix(1);
    return true;
}

bool ends_line(std::string_view piece)
{
    return !piece.empty() && piece.back() == '\n';
}

// The line end a key line was stored with: CR LF, LF, or none at the end of
// the file. A rewritten line keeps it, so that a file written on another
// system keeps one kind of line end.
std::string_view line_end_of(std::string_view piece)
{
    if (piece.ends_with("\r\n")) return "\r\n";
    if (piece.ends_with("\n")) return "\n";
    return {};
}

enum class Scan { replaced, unchanged, failed };

// Scans the file for the key and builds the new text in rebuilt, which grows
// with the file up to file_max. Failed: the section or key is missing, the
// new line or the whole text would be too long, or reading failed. The
// replaced line keeps its own line end; a value that differs only by the
// carriage return of a CR LF line end is the same value.
Scan rebuild_with_value(std::FILE* fp, const char* section, std::string_view key, std::string_view value,
                        std::string& rebuilt)
{
    bool replaced = false;
    bool inside = section == nullptr;
    bool skipping_cut_line = false;
    LineReader lines(fp);
    while (lines.next()) {
        if (rebuilt.size() > file_max) return Scan::failed;
        std::string_view piece = lines.piece();
        // The pieces after the first one of a replaced long line belonged to
        // its old value; the last of them holds the line's end.
        if (skipping_cut_line) {
            skipping_cut_line = !ends_line(piece);
            if (!skipping_cut_line) rebuilt.append(line_end_of(piece));
            continue;
        }
        std::string_view line = text_of(piece);
        KeyLine found;
        if (replaced) {
            rebuilt += piece;
        } else if (!inside) {
            rebuilt += piece;
            inside = is_header_of(line, section);
        } else if (section != nullptr && starts_section(line)) {
            return Scan::failed;
        } else if (!is_comment(line) && matching_key_line(line, key, found)) {
            std::string_view end = ends_line(piece) ? line_end_of(piece) : "\n";
            std::string_view stored = found.value;
            if (end == "\r\n" && stored.ends_with('\r')) stored.remove_suffix(1);
            if (stored == value) return Scan::unchanged;
            if (found.key.size() + 1 + value.size() + end.size() > line_max) return Scan::failed;
            rebuilt.append(found.key).append("=").append(value);
            replaced = true;
            skipping_cut_line = !ends_line(piece);
            if (!skipping_cut_line) rebuilt.append(end);
        } else {
            rebuilt += piece;
        }
    }
    return replaced && !lines.failed() && rebuilt.size() <= file_max ? Scan::replaced : Scan::failed;
}

int set_key(const char* path, const char* section, const char* key, const char* value)
{
    std::string_view new_value(value);
    // A line feed would turn the value into lines of their own.
    if (new_value.find('\n') != std::string_view::npos) return -1;
    FilePtr fp(open_for_reading(path));
    if (!fp) return -1;
    struct stat info;
    if (::fstat(fileno(fp.get()), &info) != 0) return -1;

    std::string rebuilt;
    Scan scan = rebuild_with_value(fp.get(), section, key, new_value, rebuilt);
    bool closed = close_file(fp);
    if (scan == Scan::failed || !closed) return -1;
    if (scan == Scan::unchanged) return 0;

    // Whatever stands ahead of the first "[" (the lines before the first
    // section header) is not written back.
    std::string_view text = rebuilt;
    if (section != nullptr) text.remove_prefix(std::min(text.find('['), text.size()));
    return replace_file_contents(path, text, info.st_mode & 0777);
}

}  // namespace

int vt_conf_get_key_4str(const char* path, const char* section, const char* key, char* out)
{
    FilePtr fp(open_for_reading(path));
    if (!fp) return -1;
    bool inside = section == nullptr;
    LineReader lines(fp.get());
    // A piece cut off by the bound is no line of the file.
    while (lines.next() && !lines.failed()) {
        std::string_view line = text_of(lines.piece());
        if (!inside) {
            inside = is_header_of(line, section);
            continue;
        }
        if (is_comment(line)) continue;
        if (section != nullptr && starts_section(line)) break;
        KeyLine found;
        if (!matching_key_line(line, key, found)) continue;
        std::string_view value = found.value;
        if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
        char copy[value_room];
        std::memcpy(copy, value.data(), value.size());
        copy[value.size()] = '\0';
        if (!close_file(fp)) return -1;
        std::memcpy(out, copy, value.size() + 1);
        return 0;
    }
    return -1;
}

int vt_conf_get_key_4int(const char* path, const char* section, const char* key, int* out)
{
    char text[value_room] = {};
    int result = vt_conf_get_key_4str(path, section, key, text);
    // As atoi does, without its undefined overflow.
    if (result == 0) *out = static_cast<int>(std::strtol(text, nullptr, 10));
    return result;
}

int vt_conf_get_key_4long(const char* path, const char* section, const char* key, long* out)
{
    char text[value_room] = {};
    int result = vt_conf_get_key_4str(path, section, key, text);
    if (result == 0) *out = std::strtol(text, nullptr, 10);
    return result;
}

int vt_conf_get_key_4double(const char* path, const char* section, const char* key, double* out)
{
    char text[value_room] = {};
    int result = vt_conf_get_key_4str(path, section, key, text);
    if (result == 0) *out = std::strtod(text, nullptr);
    return result;
}

int vt_conf_set_key_4str(const char* path, const char* section, const char* key, const char* value)
{
    try {
        return set_key(path, section, key, value);
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

int vt_conf_set_key_4int(const char* path, const char* section, const char* key, int value)
{
    char text[number_room];
    std::snprintf(text, sizeof text, "%d", value);
    return vt_conf_set_key_4str(path, section, key, text);
}

int vt_conf_set_key_4long(const char* path, const char* section, const char* key, long value)
{
    char text[number_room];
    std::snprintf(text, sizeof text, "%ld", value);
    return vt_conf_set_key_4str(path, section, key, text);
}

int vt_conf_set_key_4double(const char* path, const char* section, const char* key, double value)
{
    char text[number_room];
    std::snprintf(text, sizeof text, "%g", value);
    return vt_conf_set_key_4str(path, section, key, text);
}
