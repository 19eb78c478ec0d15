#include "update/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// libcurl's global set-up is not safe to race with a first easy handle on
// every build of the library, so it runs once, before the first transfer.
bool global_init()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

struct Transfer {
    Transfer(CURL* c, const HttpLimits& l, const HttpHandler& h) : curl(c), limits(l), handler(h) {}
    CURL* curl;
    const HttpLimits& limits;
    const HttpHandler& handler;
    bool head_seen = false;
    HttpHead head;
    std::uint64_t received = 0;
    std::optional<HttpEnd> ended_by_us;
};

HttpHead read_head(CURL* curl)
{
    HttpHead head;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        head.content_length = static_cast<std::uint64_t>(length);
    return head;
}

// Hands the head on once it is complete; false stops the transfer.
bool deliver_head(Transfer& t)
{
    t.head_seen = true;
    t.head = read_head(t.curl);
    // The caller judges the head first: a 404 stays a 404 whatever length it claims.
    if (t.handler.head && !t.handler.head(t.head)) {
        t.ended_by_us = HttpEnd::stopped;
        return false;
    }
    if (t.head.content_length && *t.head.content_length > t.limits.max_body) {
        t.ended_by_us = HttpEnd::too_large;
        return false;
    }
    return true;
}

// Called once per header line; the empty line ends a head. An interim
// answer (1xx) is followed by the real one.
size_t on_header_line(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line != "\r\n" && line != "\n") return n;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return n;
    try {
        return deliver_head(t) ? n : 0;
    } catch (...) {
        t.ended_by_us = HttpEnd::stopped;
        return 0;
    }
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t.received + n > t.limits.max_body) {
        t.ended_by_us = HttpEnd::too_large;
        return 0;
    }
    try {
        if (t.handler.body && !t.handler.body(std::string_view(data, n))) {
            t.ended_by_us = HttpEnd::stopped;
            return 0;
        }
    } catch (...) {
        t.ended_by_us = HttpEnd::stopped;
        return 0;
    }
    t.received += n;
    return n;
}

bool set_options(CURL* curl, const std::string& url, const HttpLimits& limits, Transfer& t, char* error)
{
    return curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_0}) == CURLE_OK &&
           // Worker threads: no SIGALRM for the name look-up's time limit.
           curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect.count())) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.min_rate) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count())) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count())) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header_line) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t) == CURLE_OK;
}

HttpEnd end_of(CURLcode code, const Transfer& t)
{
    if (t.ended_by_us) return *t.ended_by_us;
    switch (code) {
    case CURLE_OK: return HttpEnd::complete;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpEnd::bad_request;
    // The rate or the deadline gave out; before the head that is no answer.
    case CURLE_OPERATION_TIMEDOUT: return t.head_seen ? HttpEnd::too_slow : HttpEnd::no_answer;
    default: return t.head_seen ? HttpEnd::broken : HttpEnd::no_answer;
    }
}
}  // namespace

HttpResult http_get(const std::string& url, const HttpLimits& limits, const HttpHandler& handler)
{
    HttpResult result;
    if (!global_init()) {
        result.end = HttpEnd::no_client;
        return result;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.end = HttpEnd::no_client;
        return result;
    }
    Transfer t(curl.get(), limits, handler);
    char error[CURL_ERROR_SIZE] = {};
    if (!set_options(curl.get(), url, limits, t, error)) {
        result.end = HttpEnd::bad_request;
        result.detail = error;
        return result;
    }
    const CURLcode code = curl_easy_perform(curl.get());
    result.end = end_of(code, t);
    result.head = t.head_seen ? t.head : read_head(curl.get());
    result.detail = error[0] ? error : curl_easy_strerror(code);
    return result;
}
