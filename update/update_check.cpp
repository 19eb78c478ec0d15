/*
 * Fetches the release package over HTTP and decides from the answer's head whether to go on, then
 * streams the body to the download file, reads it back and verifies it against its separately
 * fetched signature. One short-lived object carries a check: the head and body callbacks record
 * why they ended a transfer, and the reporting that follows turns that record into a status text.
 * A silent check ends at the head and opens no file. Only a package with a good verdict reaches
 * the install callback, which in the program starts the helper and exits the process, so it may
 * not return.
 */
#include "update/update_check.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "conf/vt_conf.h"
#include "core/control_ids.h"
#include "update/download_file.h"
#include "update/package_verify.h"
#include "update/program_file.h"
#include "update/release_version.h"
#include "update/self_replace.h"
#include "update/update_texts.h"

namespace {

using namespace std::chrono_literals;

constexpr char conf_section[] = "UPDATE";
constexpr char download_name[] = "quellport.zip";
// Long enough to read the closing notice before the window goes.
constexpr auto closing_pause = 1s;
// A signature file is a few hundred bytes.
constexpr std::uint64_t max_signature_bytes = 16 * 1024;

std::string trimmed(std::string_view s)
{
    // Carriage returns count as blanks, so a value from a file with CR LF line ends comes out
    // whole. "  ab \r" has its first other character at 2 and its last at 3, giving substr(2, 2),
    // "ab". Once first is found, the second search cannot fail.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t\r") - first + 1));
}

// A failed lookup and a value of nothing but blanks both come out as an empty string, which the
// callers treat as "not configured".
std::string read_setting(const char* key)
{
    char value[256] = {};
    if (vt_conf_get_key_4str(key_file_name, conf_section, key, value) != 0) return {};
    return trimmed(value);
}

// A host name or address with an optional :port; nothing that would make
// the URL name another scheme, user or path.
bool valid_host(std::string_view host)
{
    if (host.empty()) return false;
    for (char c : host) {
        // Brackets and colons let "[::1]:8080" through; '/', '@', '?', '#' and blanks are refused,
        // so "host/x" and "user@host" fail. Only the characters are looked at, not their
        // arrangement.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

// The configured host is no host name: why, with a long host shown cut.
Message no_server_text(std::string_view host)
{
    if (host.empty()) return update_text::no_server_unset;
    constexpr std::size_t shown_host = 64;
    return Message(update_text::no_server_invalid, host.substr(0, shown_host));
}

Text verdict_text(PackageVerdict verdict)
{
    switch (verdict) {
    case PackageVerdict::good: break;
    case PackageVerdict::no_key: return update_text::no_key;
    case PackageVerdict::bad_key: return update_text::bad_key;
    case PackageVerdict::no_signature: return update_text::no_signature;
    case PackageVerdict::bad_signature_file: return update_text::bad_signature_file;
    case PackageVerdict::other_key: return update_text::other_key;
    case PackageVerdict::bad_signature: return update_text::bad_signature;
    case PackageVerdict::bad_trusted_comment: return update_text::bad_trusted_comment;
    case PackageVerdict::no_version: return update_text::no_version;
    case PackageVerdict::not_newer: return update_text::not_newer;
    }
    // Reached only for good, which has no failure text; verify_and_install and on_head call this
    // for other verdicts alone.
    return update_text::bad_signature;
}

// The signature file beside the package: its text, or why there is none
// to check. A server without one (any answer but 200) leaves both empty.
struct SignatureFile {
    std::optional<std::string> text;
    const Text* failure = nullptr;  // the status text of a fetch that went wrong
};

SignatureFile fetch_signature(const std::string& url, HttpLimits limits)
{
    // limits is a copy, so the small bound holds for the signature only and the package's own
    // bound in the setup stays as it is.
    limits.max_body = max_signature_bytes;
    std::string text;
    const HttpResult r = http_get(url, limits,
                                  {[](const HttpHead& head) { return head.status == 200; },
                                   [&text](std::string_view piece) {
                                       text.append(piece);
                                       return true;
                                   }});
    switch (r.end) {
    case HttpEnd::complete: return {std::move(text), nullptr};
    case HttpEnd::too_large: return {std::nullopt, &update_text::signature_too_large};
    case HttpEnd::broken: return {std::nullopt, &update_text::broken};
    case HttpEnd::too_slow: return {std::nullopt, &update_text::too_slow};
    // These ends leave both members empty, which verify_package is then given as a missing
    // signature. A status other than 200 belongs here too, since the head callback's false ends
    // the transfer as stopped.
    case HttpEnd::no_client:
    case HttpEnd::bad_request:
    case HttpEnd::no_answer:
    case HttpEnd::stopped: break;
    }
    return {};
}

// One check from the request to the verified package.
class Check {
public:
    // Window and setup are held by reference and must outlive the check. The object serves one
    // run: stop_, written_ and the percentage are never reset.
    Check(Window& window, const UpdateSetup& setup) : window_(window), setup_(setup) {}

    void run(const InstallPackage& install);

private:
    // Why the check itself ended the transfer.
    enum class Stop { none, up_to_date, newer_silent, key, too_large, busy, cannot_create, cannot_write };

    bool on_head(const HttpHead& head);
    bool on_body(std::string_view piece);
    void report_end(const HttpResult& result);
    void report_stop();
    void verify_and_install(const std::string& url, const InstallPackage& install);
    void status(const Message& text) { window_.set_text(idc::status, text); }
    // Failures of the check itself are not shown by a silent check.
    void loud_status(const Message& text)
    {
        if (!setup_.silent) status(text);
    }

    Window& window_;
    const UpdateSetup& setup_;
    DownloadFile file_;
    Stop stop_ = Stop::none;
    PackageVerdict key_verdict_ = PackageVerdict::good;
    std::optional<std::uint64_t> length_;
    std::uint64_t written_ = 0;
    // Starts at a value no percentage takes, so that even 0 percent is shown the first time.
    unsigned long shown_percent_ = ~0ul;
};

bool Check::on_head(const HttpHead& head)
{
    const auto stop = [this](Stop why) {
        stop_ = why;
        return false;
    };
    if (head.status == 404) return stop(Stop::up_to_date);
    // A missing length and a length of 0 are treated alike as unknown: the size comparison and the
    // bound below are passed over, and no percentage is shown later.
    const std::uint64_t length = head.content_length.value_or(0);
    // A program file whose size cannot be read gives an empty optional, which equals no length, so
    // the package then counts as newer.
    if (length != 0 && regular_file_size(setup_.program_file) == length) return stop(Stop::up_to_date);
    // Must come before the key check and the opening of the file: a silent check announces the
    // package without needing a key or touching the download file.
    if (setup_.silent) return stop(Stop::newer_silent);
    // Judged before the download, so a missing or malformed key costs no transfer. The verdict is
    // stored because report_stop picks the text from it.
    key_verdict_ = verify_key(setup_.pubkey);
    if (key_verdict_ != PackageVerdict::good) return stop(Stop::key);
    if (length > setup_.limits.max_body) return stop(Stop::too_large);
    status(update_text::downloading);
    switch (file_.open(setup_.download_file)) {
    case DownloadFile::Opened::ok: break;
    case DownloadFile::Opened::busy: return stop(Stop::busy);
    case DownloadFile::Opened::failed: return stop(Stop::cannot_create);
    }
    if (length != 0) length_ = length;
    return true;
}

bool Check::on_body(std::string_view piece)
{
    if (!file_.write(piece)) {
        stop_ = Stop::cannot_write;
        return false;
    }
    // Counted only after a successful write, because verify_and_install reads back exactly this
    // many bytes.
    written_ += piece.size();
    if (length_) {
        // Multiplied before dividing, in whole numbers rounded down: 200 of 300 bytes give 20000 /
        // 300 = 66. length_ is set only when it is not 0, so the division is defined.
        const auto percent = static_cast<unsigned long>(written_ * 100 / *length_);
        // One text per step: the same percentage again changes nothing.
        if (percent != shown_percent_) {
            status(Message(update_text::downloaded_percent, percent));
            shown_percent_ = percent;
        }
    }
    return true;
}

void Check::report_stop()
{
    switch (stop_) {
    case Stop::none: break;
    // The one stop a silent check keeps to itself. The only other one it can reach is
    // newer_silent, which has to be shown; the rest lie behind the silent return in on_head.
    case Stop::up_to_date: loud_status(update_text::up_to_date); break;
    case Stop::newer_silent: status(update_text::newer_found); break;
    case Stop::key: status(verdict_text(key_verdict_)); break;
    case Stop::too_large: status(update_text::too_large); break;
    case Stop::busy: status(update_text::busy); break;
    case Stop::cannot_create: status(update_text::cannot_create); break;
    case Stop::cannot_write: status(update_text::cannot_write); break;
    }
}

void Check::report_end(const HttpResult& result)
{
    switch (result.end) {
    case HttpEnd::complete: break;
    case HttpEnd::no_client: loud_status(update_text::no_client); break;
    case HttpEnd::bad_request: loud_status(update_text::no_request); break;
    case HttpEnd::no_answer: loud_status(update_text::no_network); break;
    case HttpEnd::stopped: report_stop(); break;
    case HttpEnd::too_large: status(update_text::too_large); break;
    case HttpEnd::broken: status(update_text::broken); break;
    case HttpEnd::too_slow: status(update_text::too_slow); break;
    }
    // The detail goes to standard error even when a silent check shows nothing. A stop is left
    // out, being the check's own decision and not a transfer failure.
    if (result.end != HttpEnd::complete && result.end != HttpEnd::stopped)
        std::fprintf(stderr, "quellport: update check: %s\n", result.detail.c_str());
}

void Check::verify_and_install(const std::string& url, const InstallPackage& install)
{
    // libcurl has held the body to its Content-Length; what is on disk is
    // what gets verified and what the helper copies.
    const std::optional<std::string> package = file_.read_back(written_);
    if (!package) {
        status(update_text::cannot_write);
        return;
    }
    const SignatureFile signature = fetch_signature(url + ".minisig", setup_.limits);
    // Looked at before verifying, so that a signature fetch that broke off is told as such and not
    // as a package without a signature.
    if (signature.failure) {
        status(*signature.failure);
        return;
    }
    const PackageVerdict verdict = verify_package(
        *package, signature.text ? std::optional<std::string_view>(*signature.text) : std::nullopt, setup_.pubkey,
        running_version());
    if (verdict != PackageVerdict::good) {
        status(verdict_text(verdict));
        return;
    }
    // Has to precede install, which ends the process when the replacement starts and so may never
    // come back here.
    file_.keep();
    // The digest is taken from the bytes in memory that were just verified, not from a second
    // reading. The helper hashes what it copies and compares, so a file changed in between
    // replaces nothing.
    install(window_, setup_, {file_.absolute_path(), package_digest(*package)});
}

void Check::run(const InstallPackage& install)
{
    if (!valid_host(setup_.host)) {
        loud_status(no_server_text(setup_.host));
        return;
    }
    // The transfer is plain HTTP; whether the package may be installed rests on the signature
    // check, not on the connection.
    const std::string url = "http://" + setup_.host + package_path;
    const HttpResult result = http_get(url, setup_.limits,
                                       {[this](const HttpHead& head) { return on_head(head); },
                                        [this](std::string_view piece) { return on_body(piece); }});
    if (result.end != HttpEnd::complete) {
        report_end(result);
        return;
    }
    // A complete answer whose head the check let through is the package.
    if (file_.is_open()) verify_and_install(url, install);
}
}  // namespace

UpdateSetup update_setup_from_conf(bool silent)
{
    UpdateSetup setup;
    setup.host = read_setting("host");
    setup.pubkey = read_setting("pubkey");
    setup.program_file = running_program_path();
    setup.download_file = download_name;
    // The same bound the helper applies when it copies the package; the other limits keep their
    // defaults.
    setup.limits.max_body = max_package_bytes;
    setup.silent = silent;
    return setup;
}

void run_update_check(Window& window, const UpdateSetup& setup, const InstallPackage& install)
{
    Check(window, setup).run(install);
}

void install_package(Window& window, const UpdateSetup& setup, const VerifiedPackage& package)
{
    // Probed while the tool still runs, so the user keeps a working window and is told to install
    // by hand instead of losing the tool to a replacement that cannot succeed.
    if (!can_write_beside(setup.program_file)) {
        window.set_text(idc::status, update_text::install_by_hand);
        return;
    }
    window.set_text(idc::status, update_text::downloaded);
    std::this_thread::sleep_for(closing_pause);
    // On success this process holds the writing end of the helper's pipe, and the helper gives up
    // after old_process_bound, 30 seconds, so the exit must follow promptly.
    if (!start_replace_helper(setup.program_file, package.path, package.digest)) {
        window.set_text(idc::status, update_text::install_by_hand);
        return;
    }
    // The helper waits for this exit; open files are flushed first.
    std::fflush(nullptr);
    // Ends all threads at once without running destructors or exit handlers, and does not itself
    // promise to flush stdio, hence the call before it.
    std::_Exit(1);
}

void update_thread(Window& window, std::atomic<int>& first)
{
    const UpdateSetup setup = update_setup_from_conf(first.load() != 0);
    // The first check runs at every start: what a killed replacement left
    // beside the program goes then, or at the next check.
    if (!setup.program_file.empty()) remove_left_over_replacements(folder_of(setup.program_file));
    // Does not return when install_package ends the process; first is cleared in the other cases,
    // after the status has been reported.
    run_update_check(window, setup, install_package);
    first = 0;
}
