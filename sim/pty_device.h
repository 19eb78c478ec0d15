// The simulator's end of the line: a pseudo-terminal master and the
// symbolic link dir/ttyS<k> that publishes its slave to the tool.
#pragma once

#include <string>

namespace qpsim {

class PtyDevice {
public:
    PtyDevice() = default;
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // Opens the master (non-blocking, raw, 115200 baud on the slave side)
    // and links dir/ttyS<index>, or the first free ttyS<k> when index < 0.
    bool open(const std::string& dir, int index, std::string& error);
    // Closes the master and removes the link; safe to call twice.
    void close();

    bool is_open() const { return master_ >= 0; }
    int master() const { return master_; }
    int index() const { return index_; }
    const std::string& link() const { return link_; }
    const std::string& slave() const { return slave_; }

    // The rate the tool has set on the slave (the master sees the slave's
    // settings), 0 when it is not a standard rate.
    int line_rate() const;

private:
    bool publish(const std::string& dir, int index, std::string& error);

    int master_ = -1;
    int index_ = -1;
    std::string link_;
    std::string slave_;
};

} // namespace qpsim
