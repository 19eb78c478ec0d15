// The record of a many-port download (and of a many-port configuration):
// one CSV line per module, appended to a file that several runs may write
// at the same time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The image as the record names it.
struct ImageFacts {
    std::string name;  // the path as given
    long long size = 0;
    std::uint32_t crc32 = 0;
};

// CRC-32 (IEEE 802.3, as zip and PNG use it): "123456789" gives CBF43926.
std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::size_t size);
// Reads the whole image for its size and CRC-32; false with the reason in error.
bool read_image_facts(const std::string& path, ImageFacts& facts, std::string& error);

struct ReportEntry {
    std::string time;  // ISO 8601, UTC: 2026-05-01T12:34:56Z
    std::string port;
    std::string device;
    std::string mac;
    ImageFacts image;
    std::string outcome;  // outcome_name of the module: ok, written, reset by hand, written, not seen starting, failed, stopped
    double seconds = 0;
    std::string reason;  // empty when ok
};

inline constexpr char report_header[] = "time,port,device,mac,image,size,crc32,outcome,seconds,reason\n";

// A field as CSV (RFC 4180) holds it: quoted when it holds a comma, a quote
// or a line end, control characters turned into spaces so a line stays one.
std::string csv_field(std::string_view text);
// One whole line, ending in LF.
std::string report_line(const ReportEntry& entry);
// The time now in the record's form.
std::string report_time_now();

class ReportFile {
public:
    // header: the first line of a new file, with its LF.
    explicit ReportFile(std::string header = report_header) : header_(std::move(header)) {}
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Opens (or creates) the file for appending; false with the reason in error.
    bool open(const std::string& path, std::string& error);
    bool is_open() const { return fd_ >= 0; }
    // Appends line in one write under an exclusive lock, with the header
    // first when the file is empty; false with the reason in error.
    bool append(const std::string& line, std::string& error);

private:
    std::string header_;
    int fd_ = -1;
};
