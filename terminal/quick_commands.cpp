// The 20 quick commands: each slot's edit is sent with its line end and its
// text is remembered under the key ATCMD_<edit ID> of the key file.
#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <cstring>

#include "core/control_ids.h"
#include "conf/vt_conf.h"
#include "serial/hex_text.h"
#include "terminal/command_line.h"
#include "terminal/port_send.h"

namespace {

constexpr const char* key_section = "ATCOMMAND";
// The longest text a quick command sends, and room for it with its line end.
constexpr int quick_max = 1022;
constexpr int quick_room = quick_max + 3;
// The reader's output holds at most 255 characters; the slot's room is larger.
constexpr int loaded_room = 1028;

// The edits in the order they are loaded, by ID: of the upper five rows the
// left column, then the right, then the same of the lower five.
constexpr std::array<int, 2 * std::size(idc::quick_rows)> quick_edits_by_id()
{
    std::array<int, 2 * std::size(idc::quick_rows)> edits{};
    std::size_t i = 0;
    for (const idc::QuickRow& row : idc::quick_rows) {
        edits[i++] = row.left_edit;
        edits[i++] = row.right_edit;
    }
    std::sort(edits.begin(), edits.end());
    return edits;
}
constexpr auto quick_edits = quick_edits_by_id();

struct Key {
    char text[16];
};

Key key_of(int edit_id)
{
    Key key;
    std::snprintf(key.text, sizeof key.text, "ATCMD_%d", edit_id);
    return key;
}

}  // namespace

int send_at_command(Window& window, const ConsoleFront& console, int edit_id)
{
    TerminalLink* link = console.open_link();
    if (!link) return -1;
    char text[quick_room];
    int length = window.get_text(edit_id, text, quick_max + 1);
    if (length <= 0) return length;
    console.echo_sent(std::string_view(text, static_cast<std::size_t>(length)));

    if (console.hexsend()) {
        // The hex text is the whole of what is sent: no line end is added.
        unsigned char bytes[quick_room];
        std::size_t count = hex_text_to_bytes(text, length, bytes);
        if (count > 0) send_to_terminal_port(*link, bytes, count);
    } else {
        const std::string_view ending = line_end_bytes(console.quick_end);
        std::memcpy(text + length, ending.data(), ending.size());
        send_to_terminal_port(*link, reinterpret_cast<unsigned char*>(text), static_cast<std::size_t>(length) + ending.size());
    }

    text[length] = '\0';
    return vt_conf_set_key_4str(key_file_name, key_section, key_of(edit_id).text, text);
}

void load_atcmd_form_conf(Window& window)
{
    for (int edit_id : quick_edits) {
        char value[loaded_room];
        if (vt_conf_get_key_4str(key_file_name, key_section, key_of(edit_id).text, value) == 0)
            window.set_text(edit_id, value);
    }
}
