// The download file: created or emptied for one check and locked for it, so
// that two checks (in this process or another one started in the same
// folder) never write the same file at once. Removed again unless kept,
// also when the process ends by std::quick_exit while it is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DownloadFile {
public:
    enum class Opened { ok, busy, failed };

    DownloadFile() = default;
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;
    // Removes the file unless keep() was called, then releases the lock.
    ~DownloadFile();

    Opened open(const std::string& path);
    bool is_open() const { return fd_ >= 0; }
    bool write(std::string_view bytes);
    // The whole file as written, nothing when it does not read back as
    // exactly size bytes.
    std::optional<std::string> read_back(std::uint64_t size);
    // The file stays when this object ends, and when the process does.
    void keep();
    // Absolute path of the file.
    std::string absolute_path() const;

private:
    void remove_at_exit();
    void forget_at_exit();

    int fd_ = -1;
    bool keep_ = false;
    std::string path_;
    std::string exit_path_;  // absolute, as the working folder may change
};
