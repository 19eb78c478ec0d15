#include "net/receive_view.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/control_ids.h"
#include "serial/hex_view.h"

namespace {
// The most text of one batch that is shown: four times what the area keeps,
// so that text of three bytes a character (UTF-8 CJK) still fills it.
constexpr std::size_t shown_keep = 4 * static_cast<std::size_t>(view_limit);
// The batch's room, headers included: twice what it keeps, so that moving
// the kept part to the front happens once per shown_keep bytes taken.
constexpr std::size_t batch_room = 2 * shown_keep;
// The rendered text of the kept chunks: the last one may reach beyond.
constexpr std::size_t text_room = shown_keep + hex_view_size(max_receive_chunk);

// The text of a chunk: its hex view, or its bytes up to the first zero.
std::size_t shown_length(const unsigned char* data, std::size_t n, bool hex)
{
    if (hex) return hex_view_size(static_cast<int>(n)) - 1;
    const void* zero = std::memchr(data, 0, n);
    return zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data) : n;
}
}  // namespace

ReceiveBatch::ReceiveBatch() : bytes_(new unsigned char[batch_room]), text_(new char[text_room]) {}

std::size_t ReceiveBatch::chunk_length(std::size_t at) const
{
    return static_cast<std::size_t>(bytes_[at]) | static_cast<std::size_t>(bytes_[at + 1]) << 8;
}

// Drops the oldest chunks until room bytes fit behind what is kept.
void ReceiveBatch::drop_oldest(std::size_t room)
{
    std::size_t from = 0;
    while (from < used_ && used_ - from + room > shown_keep) {
        const std::size_t n = chunk_length(from);
        raw_ -= n;
        from += header + n;
    }
    std::memmove(bytes_.get(), bytes_.get() + from, used_ - from);
    used_ -= from;
    lost_ = true;
}

void ReceiveBatch::take(const unsigned char* data, int n)
{
    const std::size_t length = static_cast<std::size_t>(std::clamp(n, 0, max_receive_chunk));
    if (length == 0) return;
    if (used_ + header + length > batch_room) drop_oldest(header + length);
    bytes_[used_] = static_cast<unsigned char>(length & 0xFF);
    bytes_[used_ + 1] = static_cast<unsigned char>(length >> 8);
    std::memcpy(bytes_.get() + used_ + header, data, length);
    used_ += header + length;
    raw_ += length;
}

void ReceiveBatch::show(Window& window, bool hex)
{
    if (empty()) return;
    // The newest chunks whose text fills shown_keep: start is the first.
    std::size_t start = 0, total = 0, chunks = 0;
    for (std::size_t at = 0; at < used_; at += header + chunk_length(at)) {
        total += shown_length(bytes_.get() + at + header, chunk_length(at), hex);
        ++chunks;
        for (;;) {
            const std::size_t first = shown_length(bytes_.get() + start + header, chunk_length(start), hex);
            if (start == at || total - first < shown_keep) break;
            total -= first;
            start += header + chunk_length(start);
            lost_ = true;
        }
    }
    char* out = text_.get();
    for (std::size_t at = start; at < used_; at += header + chunk_length(at)) {
        const unsigned char* data = bytes_.get() + at + header;
        const std::size_t n = chunk_length(at);
        if (hex) {
            out += hex_view(data, static_cast<int>(n), out);
        } else {
            const std::size_t length = shown_length(data, n, false);
            std::memcpy(out, data, length);
            out += length;
        }
    }
    const std::string_view text(text_.get(), static_cast<std::size_t>(out - text_.get()));
    // A batch with a gap does not continue what the area shows: it replaces
    // it. Otherwise the area is trimmed as for each chunk (three characters
    // per byte make room cheaply), and held at its limit after a batch of
    // several chunks, whose text is longer than one chunk's.
    if (lost_) window.delete_head(idc::net_rx_view, -1);
    const int trim = lost_ ? 0 : static_cast<int>(3 * raw_);
    window.append_chunk(idc::net_rx_view, {text, {}, std::nullopt, trim});
    if (lost_ || chunks > 1) window.trim_head(idc::net_rx_view, view_limit, 0);
    used_ = 0;
    raw_ = 0;
    lost_ = false;
    last_shown_ = clock::now();
}
