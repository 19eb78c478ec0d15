// Status texts built in a fixed buffer: the frame of a text always fits,
// and a quoted piece (a command, a reply) that would run past the buffer is
// cut at a character boundary.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "core/utf8.h"

template <std::size_t Capacity>
class StatusText {
public:
    // Appends part whole, as far as it fits.
    void add(std::string_view part) { add_cut(part, 0); }
    // Appends as much of part as fits with room for reserve more bytes
    // behind it, never half a character.
    void add_cut(std::string_view part, std::size_t reserve)
    {
        std::size_t free = Capacity - 1 - length_;
        std::size_t room = free > reserve ? free - reserve : 0;
        std::size_t n = utf8_prefix(part, room);
        std::memcpy(text_ + length_, part.data(), n);
        length_ += n;
        text_[length_] = '\0';
    }
    std::string_view view() const { return {text_, length_}; }

private:
    char text_[Capacity] = {};
    std::size_t length_ = 0;
};

// pattern with each "%s" replaced by the next of the values (at most two);
// the pattern's own text is always kept whole.
template <std::size_t Capacity>
void format_status(StatusText<Capacity>& out, std::string_view pattern, std::string_view first,
                   std::string_view second = {})
{
    const std::string_view values[] = {first, second};
    std::size_t frame_left = pattern.size();
    for (std::size_t at = pattern.find("%s"); at != std::string_view::npos; at = pattern.find("%s", at + 2))
        frame_left -= 2;
    for (const std::string_view value : values) {
        std::size_t at = pattern.find("%s");
        if (at == std::string_view::npos) break;
        out.add(pattern.substr(0, at));
        frame_left -= at;
        pattern.remove_prefix(at + 2);
        out.add_cut(value, frame_left);
    }
    out.add(pattern);
}
