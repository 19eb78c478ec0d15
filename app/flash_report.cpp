/*
 * Gathers the size and CRC-32 of an image and appends CSV records about modules to a report file.
 * The image is read once in chunks, and its facts then go into each record's line. Appending takes
 * an advisory lock, so several runs can share one report, and puts the header in front of the
 * first line of an empty file. A ReportFile must be opened before it is appended to, and it closes
 * its descriptor when destroyed.
 */
#include "app/flash_report.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "files/fd_io.h"
#include "files/regular_file.h"

namespace {

using namespace std::chrono_literals;

// Another run holds the lock only for one write; a holder that keeps it
// longer is stuck, and the line goes out unlocked: an O_APPEND write of a
// line still lands whole.
constexpr auto lock_bound = 5s;
// Within the bound of 5 s this allows at most about 500 tries.
constexpr auto lock_retry = 10ms;

// Each entry is the effect of one byte on the reflected CRC-32, worked out bit by bit. For 128,
// seven shifts leave 1 and the eighth gives 0xEDB88320.
std::array<std::uint32_t, 256> make_crc_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool take_lock(int fd)
{
    auto deadline = std::chrono::steady_clock::now() + lock_bound;
    // LOCK_NB keeps the wait in this loop, where the deadline can end it; a blocking flock could
    // wait without limit. Errors other than a held lock or an interrupted call give up at once.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(lock_retry);
    }
    return true;
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::size_t size)
{
    static const std::array<std::uint32_t, 256> table = make_crc_table();
    // Inverting on entry and again on exit lets calls be chained: start with 0 and pass each
    // result to the next call, and the chunks give the same CRC as the whole. The nine bytes
    // "123456789" give CBF43926.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool read_image_facts(const std::string& path, ImageFacts& facts, std::string& error)
{
    std::string why;
    const int fd = open_regular_file(path, O_RDONLY, 0, why);
    std::unique_ptr<std::FILE, FileCloser> file(fd >= 0 ? fdopen(fd, "rb") : nullptr);
    if (!file) {
        // Once fdopen succeeds the FILE owns the descriptor and fclose closes it; only when fdopen
        // fails must it be closed here.
        if (fd >= 0) close(fd);
        error = "cannot read " + path + ": " + (fd < 0 ? why : std::strerror(errno));
        return false;
    }
    facts = ImageFacts{path, 0, 0};
    unsigned char buffer[64 * 1024];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        facts.crc32 = crc32_update(facts.crc32, buffer, n);
        facts.size += static_cast<long long>(n);
    }
    // fread returns 0 at the end of the file and on an error alike, so only this test tells a
    // complete CRC from a partial one.
    if (std::ferror(file.get())) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string csv_field(std::string_view text)
{
    bool quote = false;
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == ',' || c == '"') quote = true;
        // A quote inside the text is doubled and the field then enclosed: 5" x,y becomes "5""
        // x,y". Control bytes turn into spaces, so a line break in a reason cannot split the
        // record.
        if (c == '"') out.push_back('"');
        out.push_back(u < 0x20 || u == 0x7F ? ' ' : c);
    }
    return quote ? "\"" + out + "\"" : out;
}

std::string report_line(const ReportEntry& e)
{
    char numbers[64];
    // The CRC keeps its leading zeros: 0x1A2B is written as 00001A2B.
    std::snprintf(numbers, sizeof numbers, "%lld,%08X", e.image.size, static_cast<unsigned>(e.image.crc32));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", e.seconds);
    std::string line;
    for (const std::string* field : {&e.time, &e.port, &e.device, &e.mac, &e.image.name}) line += csv_field(*field) + ",";
    line += numbers;
    line += "," + csv_field(e.outcome) + "," + seconds + "," + csv_field(e.reason) + "\n";
    return line;
}

std::string report_time_now()
{
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

ReportFile::~ReportFile()
{
    if (fd_ >= 0) close(fd_);
}

bool ReportFile::open(const std::string& path, std::string& error)
{
    std::string why;
    // Without O_TRUNC the records of earlier runs stay, and O_APPEND puts each write at the
    // current end even when another process has added lines.
    fd_ = open_regular_file(path, O_WRONLY | O_APPEND | O_CREAT, 0644, why);
    if (fd_ < 0)
        error = why == not_regular_file ? "the report " + path + " is " + why
                                        : "cannot write the report " + path + ": " + why;
    return fd_ >= 0;
}

bool ReportFile::append(const std::string& line, std::string& error)
{
    bool locked = take_lock(fd_);
    struct stat st {};
    // The size is read after the lock is taken; otherwise two runs starting on an empty file could
    // both add the header. Header and line then go out from one buffer. If fstat fails, the header
    // is left out.
    bool empty = fstat(fd_, &st) == 0 && st.st_size == 0;
    const std::string text = empty ? header_ + line : line;
    // A regular file never makes a write wait: no deadline.
    const IoResult written = write_all(fd_, text.data(), text.size());
    if (!written.ok()) error = std::string("cannot write the report: write: ") + io_reason(written.error);
    if (locked) flock(fd_, LOCK_UN);
    return written.ok();
}
