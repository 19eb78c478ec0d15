#include "net/net_settings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <new>

#include "core/control_ids.h"
#include "net/number_field.h"

namespace {
constexpr int field_text_size = 256;

bool ticked(Window& w, int id)
{
    return w.check_state(id) == BST_CHECKED;
}

// The address field as dotted IPv4 text; text that is none gives the
// all-ones address, to which a connect fails.
in_addr_t address_field(Window& w)
{
    char text[field_text_size] = {};
    w.get_text(idc::net_address, text, sizeof text);
    return inet_addr(text);
}
}  // namespace

std::chrono::milliseconds auto_send_pause(Window& window)
{
    std::chrono::milliseconds pause{std::max(number_field(window, idc::net_interval), 0)};
    return std::min(pause, max_auto_send_pause);
}

SendSettings read_send_settings(Window& window)
{
    SendSettings s;
    s.hex = ticked(window, idc::net_hex_tx);
    s.pause = auto_send_pause(window);
    if (window.text_length(idc::net_tx_view) <= 0) return s;
    try {
        s.text = window.text(idc::net_tx_view);
    } catch (const std::bad_alloc&) {
        s.refusal = SendSettings::Refusal::no_memory;
        return s;
    }
    s.refusal = s.text.empty() ? SendSettings::Refusal::unreadable : SendSettings::Refusal::none;
    return s;
}

ReceiverSettings read_receiver_settings(Window& window)
{
    ReceiverSettings s;
    s.server = ticked(window, idc::net_server);
    s.udp = ticked(window, idc::net_udp);
    s.address = address_field(window);
    // The low 16 bits, so a number above 65535 wraps.
    s.port = static_cast<std::uint16_t>(number_field(window, idc::net_port));
    s.hex_rx = ticked(window, idc::net_hex_rx);
    s.auto_send = ticked(window, idc::net_auto_send);
    s.send_on_accept = ticked(window, idc::net_send_on_accept);
    if (s.server && !s.udp && s.send_on_accept) s.on_accept = read_send_settings(window);
    return s;
}
