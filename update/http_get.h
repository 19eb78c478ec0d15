// One HTTP/1.0 GET on libcurl, streamed to the caller: the caller sees the
// answer's head (status, Content-Length) before any byte of the body and may
// stop there, then gets the body piece by piece. The proxy variables of the
// environment (http_proxy, no_proxy) are honoured as libcurl reads them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct HttpLimits {
    // A server that does not take the connection within this gives up the try.
    std::chrono::seconds connect{15};
    // Fewer than min_rate bytes a second on average over this long ends the
    // transfer: a server that stalls or trickles (before its answer or in
    // the middle of the body) never holds the thread.
    std::chrono::seconds stall{30};
    long min_rate = 1024;
    // The whole transfer, from the connection to the last byte, ends by
    // then however fast the bytes come.
    std::chrono::milliseconds total{std::chrono::minutes(10)};
    // A larger body is refused, whether its Content-Length says so or the
    // bytes arrive.
    std::uint64_t max_body = 64ull << 20;
};

struct HttpHead {
    long status = 0;                            // 0: no answer
    std::optional<std::uint64_t> content_length;  // absent when the answer has none
};

enum class HttpEnd {
    complete,     // the whole body arrived
    no_client,    // libcurl cannot be set up
    bad_request,  // the URL or an option was refused before anything was sent
    no_answer,    // nothing answered: no connection, no name, too slow a start before the head
    stopped,      // the caller stopped at the head or in the body
    too_large,    // the body is larger than max_body
    broken,       // the body ended early
    too_slow,     // the body came slower than the minimum rate or past the deadline
};

struct HttpResult {
    HttpEnd end = HttpEnd::no_answer;
    HttpHead head;
    std::string detail;          // libcurl's reason, for standard error
};

struct HttpHandler {
    // The answer's head; false stops the transfer before its body.
    std::function<bool(const HttpHead&)> head;
    // A piece of the body; false stops the transfer.
    std::function<bool(std::string_view)> body;
};

HttpResult http_get(const std::string& url, const HttpLimits& limits, const HttpHandler& handler);
