// Console chunks that a worker appends while the first of them still waits
// in the window's queue, carried to the view as one operation: one payload
// and one queue entry instead of one of each for every read, applied as the
// chunks one by one would be (each trim before its own bytes).
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/window_ops.h"

class ChunkBatch {
public:
    explicit ChunkBatch(int id) : id_(id) {}

    // The view the chunks go to.
    int id() const { return id_; }
    std::size_t bytes() const { return bytes_.size(); }

    void add(const ViewChunk& chunk)
    {
        const std::size_t start = bytes_.size();
        bytes_.append(chunk.bytes);
        for (const ColourSpan& span : chunk.spans)
            spans_.push_back({start + std::min(span.end, chunk.bytes.size()), span.colour});
        parts_.push_back({bytes_.size(), spans_.size(), chunk.colour_after, chunk.trim});
    }

    // View: trim_head(limit, count), set_append_colour(Rgb),
    // append_bytes(std::string_view), scroll_to_end().
    template <typename View>
    void apply_to(View& view) const
    {
        const std::string_view bytes = bytes_;
        std::size_t from = 0, span = 0;
        for (const Part& part : parts_) {
            view.trim_head(view_limit, part.trim);
            for (; span < part.spans_end; ++span) {
                view.set_append_colour(spans_[span].colour);
                const std::size_t end = spans_[span].end;
                if (end > from) view.append_bytes(bytes.substr(from, end - from));
                from = std::max(from, end);
            }
            if (from < part.end) view.append_bytes(bytes.substr(from, part.end - from));
            from = part.end;
            if (part.colour_after) view.set_append_colour(*part.colour_after);
        }
        view.scroll_to_end();
    }

private:
    struct Part {
        std::size_t end;        // of its bytes in bytes_
        std::size_t spans_end;  // of its spans in spans_
        std::optional<Rgb> colour_after;
        int trim;
    };
    int id_;
    std::string bytes_;
    std::vector<ColourSpan> spans_;  // ends in bytes_
    std::vector<Part> parts_;
};
