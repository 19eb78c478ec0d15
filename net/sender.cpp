#include "net/sender.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <new>
#include <string_view>
#include <thread>
#include <utility>

#include "net/net_texts.h"
#include "serial/hex_text.h"

namespace {
// The bytes of one sender, made once from its settings: the text as it is,
// or in hex mode the bytes converted from it up to the first zero byte.
struct Payload {
    std::unique_ptr<unsigned char[]> converted;
    const unsigned char* data = nullptr;
    std::size_t count = 0;
};

// The status text of a send area that gave nothing to send; nullptr for an
// empty area, which leaves the status alone.
const Text* refusal_text(SendSettings::Refusal refusal)
{
    switch (refusal) {
    case SendSettings::Refusal::no_memory: return &net_text::no_memory;
    case SendSettings::Refusal::unreadable: return &net_text::unreadable;
    case SendSettings::Refusal::none:
    case SendSettings::Refusal::empty: break;
    }
    return nullptr;
}

// False, with the status set where there is one, when there is nothing to send.
bool make_payload(Window& w, NetSession& session, const SendSettings& settings, Payload& p)
{
    if (settings.refusal != SendSettings::Refusal::none) {
        if (const Text* text = refusal_text(settings.refusal)) session.show_status(w, *text);
        return false;
    }
    p.data = reinterpret_cast<const unsigned char*>(settings.text.data());
    p.count = settings.text.size();
    if (!settings.hex) return true;
    const int budget = static_cast<int>(std::min<std::size_t>(settings.text.size(), INT_MAX));
    p.converted.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(budget)]);
    if (!p.converted) {
        session.show_status(w, net_text::no_memory_hex);
        return false;
    }
    p.count = hex_text_to_bytes(settings.text.c_str(), budget, p.converted.get());
    p.data = p.converted.get();
    return true;
}

// One send. False, with the status set, when it failed and the sender ends.
bool send_once(Window& w, NetSession& session, const Payload& p)
{
    const ssize_t sent = session.send(p.data, p.count);
    if (sent <= 0) {
        session.show_status(w, net_text::send_failed);
        return false;
    }
    session.count_sent(w, sent);
    return true;
}
}  // namespace

void com_tcptx_thread(Window* window, std::shared_ptr<NetSession> session, SendSettings settings)
{
    Window& w = *window;
    Payload payload;
    if (!make_payload(w, *session, settings, payload)) return;
    // The word is looked at after a send, so the first send goes at once.
    while (send_once(w, *session, payload) && session->auto_send) std::this_thread::sleep_for(settings.pause);
}

bool start_com_tcptx_thread(Window* window, std::shared_ptr<NetSession> session, SendSettings settings)
{
    try {
        std::thread(com_tcptx_thread, window, std::move(session), std::move(settings)).detach();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start a sender thread: %s\n", e.what());
        return false;
    }
}
