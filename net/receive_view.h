// The receive area idc::net_rx_view of the network panel: every received
// chunk is shown there as text or as hex, and the area's head is trimmed to
// keep it short.
//
// The receiver does not hand each chunk to the window: it gathers them in a
// ReceiveBatch and shows the batch at most every show_period, the first
// chunk after a quiet spell at once. A stream at socket speed then costs the
// window a few queued operations per period instead of four per chunk, and
// the receiver never waits for the window per chunk.
#pragma once

#include <chrono>
#include <memory>

#include "core/window_ops.h"

// The largest chunk the receiver reads in one call.
inline constexpr int max_receive_chunk = 4092;

class ReceiveBatch {
public:
    using clock = std::chrono::steady_clock;
    // A batch is shown at most this often: about the pace at which the
    // window repaints a flood.
    static constexpr std::chrono::milliseconds show_period{50};

    ReceiveBatch();

    // A chunk of n bytes (1 ≤ n ≤ max_receive_chunk) joins the batch. What
    // the area could not hold anyway leaves the batch from its oldest chunk
    // on, so that the batch stays bounded whatever arrives in a period.
    void take(const unsigned char* data, int n);
    bool empty() const { return used_ == 0; }
    // When the batch is to be shown: one period after the last show, which
    // is at once after a quiet spell.
    clock::time_point due() const { return last_shown_ + show_period; }
    // Shows the batch at the end of the area and empties it: each chunk
    // as the hex view (serial/hex_view.h) when hex is set, else as text up
    // to its first zero byte, the area trimmed as for a chunk. A batch that
    // lost chunks, or more than the area keeps, replaces the area's text
    // with its newest part.
    void show(Window& window, bool hex);

private:
    // Chunk i starts with its length in two bytes.
    static constexpr std::size_t header = 2;
    std::size_t chunk_length(std::size_t at) const;
    void drop_oldest(std::size_t room);

    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t used_ = 0;
    std::size_t raw_ = 0;     // received bytes held
    bool lost_ = false;       // chunks left the batch unshown
    std::unique_ptr<char[]> text_;
    clock::time_point last_shown_{};
};
