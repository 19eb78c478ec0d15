/*
 * Turns download events and the verdict of a run into single text lines, a kind followed by
 * key=value fields, and reads such lines back. Both directions share the name tables, and
 * parse_fields expects exactly the fields, in the order, that the writing functions put out, so a
 * change on one side needs the same change on the other. Writer builds a line by chained calls;
 * Reader takes the fields one by one and remembers the first failure. Reading is strict: a
 * missing, misplaced, surplus or out-of-range field refuses the whole line.
 */
#include "app/flash_event_line.h"

#include <array>
#include <charconv>
#include <type_traits>
#include <cstdio>
#include <vector>

#include "app/line_field.h"
#include "core/overloaded.h"

namespace {

// One enum value and its word on the line. The tables are searched from the front in both
// directions, so a value or a word listed twice would be found only at its first entry.
template <typename E>
struct Named {
    E value;
    std::string_view name;
};

constexpr Named<DownloadPhase> phase_names[] = {
    {DownloadPhase::reset, "reset"}, {DownloadPhase::sync, "sync"}, {DownloadPhase::erase, "erase"},
    {DownloadPhase::rate, "rate"},   {DownloadPhase::send, "send"}, {DownloadPhase::give_back, "give_back"},
};
constexpr Named<EraseArea> area_names[] = {
    {EraseArea::secboot, "secboot"}, {EraseArea::flash, "flash"}, {EraseArea::flash_2m, "flash_2m"}};
constexpr Named<ChipKind> chip_names[] = {{ChipKind::w600, "w600"}, {ChipKind::w800, "w800"}, {ChipKind::unknown, "unknown"}};
constexpr Named<DownloadBox> box_names[] = {
    {DownloadBox::reset_failed, "reset_failed"},
    {DownloadBox::erase_image_failed, "erase_image_failed"},
    {DownloadBox::erase_secboot_failed, "erase_secboot_failed"},
    {DownloadBox::port_open_failed, "port_open_failed"},
};
constexpr Named<Ending> ending_names[] = {
    {Ending::written, "written"}, {Ending::written_reset_by_hand, "written_reset_by_hand"},
    {Ending::stopped, "stopped"}, {Ending::sync_timeout, "sync_timeout"},
    {Ending::failed, "failed"},   {Ending::port_lost, "port_lost"},
};
constexpr Named<Failure> failure_names[] = {
    {Failure::none, "none"},
    {Failure::port_not_opened, "port_not_opened"},
    {Failure::reset_failed, "reset_failed"},
    {Failure::mac_silent, "mac_silent"},
    {Failure::mac_unreadable, "mac_unreadable"},
    {Failure::use_fls, "use_fls"},
    {Failure::erase_failed, "erase_failed"},
    {Failure::too_many_naks, "too_many_naks"},
    {Failure::unknown_reply, "unknown_reply"},
    {Failure::no_reply, "no_reply"},
    {Failure::eot_refused, "eot_refused"},
    {Failure::image_refused, "image_refused"},
    {Failure::image_damaged, "image_damaged"},
    {Failure::not_an_image, "not_an_image"},
    {Failure::chip_mismatch, "chip_mismatch"},
};
constexpr Named<ImageDamage> damage_names[] = {
    {ImageDamage::none, "none"},
    {ImageDamage::header_cut, "header_cut"},
    {ImageDamage::header_checksum, "header_checksum"},
    {ImageDamage::body_checksum, "body_checksum"},
    {ImageDamage::length_past_end, "length_past_end"},
};
constexpr Named<AfterWrite> after_write_names[] = {
    {AfterWrite::running, "running"},
    {AfterWrite::reset_by_lines, "reset_by_lines"},
    {AfterWrite::in_bootloader, "in_bootloader"},
};
constexpr Named<ImageCheck> image_names[] = {
    {ImageCheck::ok, "ok"},          {ImageCheck::none, "none"},   {ImageCheck::unreadable, "unreadable"},
    {ImageCheck::not_a_file, "not_a_file"}, {ImageCheck::empty, "empty"}, {ImageCheck::too_large, "too_large"},
};

template <typename E, std::size_t N>
std::string_view name_of(const Named<E> (&names)[N], E value)
{
    for (const auto& n : names)
        if (n.value == value) return n.name;
    // A value without a table entry is still written, but no table has the word "?", so the reader
    // refuses that line. A new enum value therefore needs its entry in the table.
    return "?";
}

// An unknown name leaves value as it was; the caller has to act on the false.
template <typename E, std::size_t N>
bool value_of(const Named<E> (&names)[N], std::string_view name, E& value)
{
    for (const auto& n : names) {
        if (n.name == name) {
            value = n.value;
            return true;
        }
    }
    return false;
}

// The bounds of the numbers a line may carry.
constexpr long long max_rate = 4000000;
// The LL matters: a 32-bit int cannot be shifted by 40.
constexpr long long max_bytes = 1LL << 40;
constexpr long long max_errno = 4095;
constexpr long long max_seconds = 86400;

// Byte i starts at character i * 3, two digits and then a dash except after the last: byte 5 uses
// characters 15 and 16, hence the length of 17, which also keeps every index in range. "1F" gives
// 1 * 16 + 15 = 31. On false, a may already hold the bytes before the bad one.
bool parse_mac(std::string_view text, std::array<std::uint8_t, 6>& a)
{
    if (text.size() != 17) return false;
    for (std::size_t i = 0; i < 6; ++i) {
        int high = upper_hex_digit(text[i * 3]), low = upper_hex_digit(text[i * 3 + 1]);
        if (high < 0 || low < 0 || (i < 5 && text[i * 3 + 2] != '-')) return false;
        a[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// The writing side: kind and fields in order.
class Writer {
public:
    explicit Writer(std::string_view kind) : line_(kind) {}
    // The value goes in as it is. A space in it would split the field for the reader, so free text
    // must be escaped before it gets here.
    Writer& field(std::string_view key, std::string_view value)
    {
        line_ += ' ';
        line_ += key;
        line_ += '=';
        line_ += value;
        return *this;
    }
    Writer& number(std::string_view key, long long value) { return field(key, std::to_string(value)); }
    std::string line() const { return line_; }

private:
    std::string line_;
};


// Each event type has its own branch, and its fields are written even where they mean nothing for
// the event at hand, because the reader requires them all. A ProgressEvent with percent 50, sent
// 512 and size 1024 becomes "progress percent=50 sent=512 size=1024".
std::string download_event_line(const DownloadEvent& event)
{
    return std::visit(
        Overloaded{
            [](const PhaseEvent& e) {
                return Writer("phase")
                    .field("name", name_of(phase_names, e.phase))
                    .field("area", name_of(area_names, e.area))
                    .number("rate", e.rate)
                    .line();
            },
            [](const SyncHint&) { return Writer("hint").line(); },
            [](const MacEvent& e) {
                return Writer("mac").field("address", mac_address_text(e.address)).field("chip", name_of(chip_names, e.chip)).line();
            },
            [](const ProgressEvent& e) {
                return Writer("progress").number("percent", e.percent).number("sent", e.sent).number("size", e.size).line();
            },
            [](const ResendEvent& e) { return Writer("resend").number("block", e.block).number("naks", e.naks).line(); },
            [](const BoxEvent& e) { return Writer("box").field("name", name_of(box_names, e.box)).line(); },
            [](const Outcome& o) {
                return Writer("outcome")
                    .field("ending", name_of(ending_names, o.ending))
                    .field("phase", name_of(phase_names, o.phase))
                    .field("failure", name_of(failure_names, o.failure))
                    .field("area", name_of(area_names, o.area))
                    .number("reply", o.reply)
                    .number("error", o.error)
                    .field("image", name_of(image_names, o.image))
                    .number("waited", o.waited_s)
                    .field("damage", name_of(damage_names, o.damage))
                    .field("chip", name_of(chip_names, o.chip))
                    .field("image_chip", name_of(chip_names, o.image_chip))
                    .line();
            },
            [](const AfterWriteEvent& e) { return Writer("after_write").field("state", name_of(after_write_names, e.state)).line(); },
        },
        event);
}

// A reason cut, at a character's start, until its line fits.
std::string verdict_line(const RunVerdict& v)
{
    // The length is measured on the finished line, with the reason already escaped, so the reason
    // is shortened raw and escaped anew on each pass. That way an escape is never cut in half.
    // Each pass removes at least one byte, and an empty reason is returned whatever the length, so
    // the loop ends.
    std::string reason = v.reason;
    for (;;) {
        std::string line = Writer("verdict").number("status", v.status).field("reason", escaped_field(reason)).line();
        if (line.size() <= max_event_line || reason.empty()) return line;
        // UTF-8 continuation bytes are 10xxxxxx and the lead byte of a longer character is 0xC0 or
        // above. For "a€", the bytes 61 E2 82 AC, this line drops AC, the loop drops 82 and the
        // last step drops E2, leaving "a".
        reason.pop_back();
        while (!reason.empty() && (static_cast<unsigned char>(reason.back()) & 0xC0) == 0x80) reason.pop_back();
        if (!reason.empty() && static_cast<unsigned char>(reason.back()) >= 0xC0) reason.pop_back();
    }
}

// The reading side: the fields of a line, taken one by one in order.
class Reader {
public:
    // Splits at every single space, so a doubled or trailing space makes an empty token, and that
    // refuses the line. There is at least one token even for an empty line, which lets kind() read
    // the first. The tokens are views into line, which must outlive the Reader.
    explicit Reader(std::string_view line)
    {
        std::size_t start = 0;
        for (;;) {
            std::size_t end = line.find(' ', start);
            tokens_.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    std::string_view kind() const { return tokens_[0]; }
    // The value of the next field, which must be key.
    bool next(std::string_view key, std::string_view& value)
    {
        if (ok_ && at_ < tokens_.size()) {
            std::string_view t = tokens_[at_++];
            // For the key "rate", the token "rate=9600" has its '=' at index 4 and gives "9600",
            // while "rates=1" has an 's' there and fails. "rate=" passes with an empty value, left
            // for the caller to judge.
            if (t.size() > key.size() && t.substr(0, key.size()) == key && t[key.size()] == '=') {
                value = t.substr(key.size() + 1);
                return true;
            }
        }
        // ok_ is never set back to true, so after one failure all further reads fail too. Calls
        // can thus be chained and checked once, with done().
        ok_ = false;
        return false;
    }
    // On failure value keeps what it held before.
    template <typename E, std::size_t N>
    Reader& named(std::string_view key, const Named<E> (&names)[N], E& value)
    {
        std::string_view v;
        if (next(key, v) && !value_of(names, v, value)) ok_ = false;
        return *this;
    }
    template <typename T>
    Reader& number(std::string_view key, long long low, long long high, T& value)
    {
        std::string_view v;
        if (!next(key, v)) return *this;
        long long n = 0;
        auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The digits must fill the whole value, without a leading zero: "0" is accepted, "07" and
        // "12x" are not. The range is checked on the long long, before the cast to a possibly
        // narrower T.
        if (error != std::errc() || end != v.data() + v.size() || v.empty() || (v[0] == '0' && v.size() > 1) ||
            n < low || n > high) {
            ok_ = false;
            return *this;
        }
        value = static_cast<T>(n);
        return *this;
    }
    Reader& mac(std::string_view key, std::array<std::uint8_t, 6>& a)
    {
        std::string_view v;
        if (next(key, v) && !parse_mac(v, a)) ok_ = false;
        return *this;
    }
    Reader& text(std::string_view key, std::string& out)
    {
        std::string_view v;
        if (!next(key, v)) return *this;
        if (std::optional<std::string> value = unescaped_field(v))
            out = std::move(*value);
        else
            ok_ = false;
        return *this;
    }
    // Every field read, none left over.
    bool done() const { return ok_ && at_ == tokens_.size(); }

private:
    std::vector<std::string_view> tokens_;
    // Token 0 is the kind, so the fields start at 1.
    std::size_t at_ = 1;
    bool ok_ = true;
};

// The last step for every kind: the event is handed out only if all its fields were read and none
// is left. A RunVerdict is an alternative of FlashLine itself; the other types are wrapped in a
// DownloadEvent first.
template <typename T>
std::optional<FlashLine> if_done(const Reader& r, T event)
{
    if (!r.done()) return std::nullopt;
    if constexpr (std::is_same_v<T, RunVerdict>)
        return FlashLine{std::move(event)};
    else
        return FlashLine{DownloadEvent{std::move(event)}};
}

std::optional<FlashLine> parse_fields(Reader& r)
{
    const std::string_view kind = r.kind();
    if (kind == "phase") {
        PhaseEvent e;
        r.named("name", phase_names, e.phase).named("area", area_names, e.area).number("rate", 0, max_rate, e.rate);
        return if_done(r, e);
    }
    if (kind == "hint") return if_done(r, SyncHint{});
    if (kind == "mac") {
        MacEvent e;
        r.mac("address", e.address).named("chip", chip_names, e.chip);
        return if_done(r, e);
    }
    if (kind == "progress") {
        ProgressEvent e;
        r.number("percent", 0, 100, e.percent).number("sent", 0, max_bytes, e.sent).number("size", 0, max_bytes, e.size);
        // Each number can be within its range and the pair still be impossible, such as sent=2048
        // with size=1024. After a failed read the line is refused here or by if_done, so half-read
        // values do no harm.
        if (e.sent > e.size) return std::nullopt;
        return if_done(r, e);
    }
    if (kind == "resend") {
        ResendEvent e;
        // The upper bound for block is the largest unsigned 32-bit value.
        r.number("block", 0, 0xFFFFFFFFLL, e.block).number("naks", 0, 1000, e.naks);
        return if_done(r, e);
    }
    if (kind == "box") {
        BoxEvent e;
        r.named("name", box_names, e.box);
        return if_done(r, e);
    }
    if (kind == "outcome") {
        Outcome o;
        // The order is that of the Outcome branch in download_event_line; next does not search for
        // a key, so one swapped pair refuses the line.
        r.named("ending", ending_names, o.ending)
            .named("phase", phase_names, o.phase)
            .named("failure", failure_names, o.failure)
            .named("area", area_names, o.area)
            .number("reply", 0, 255, o.reply)
            .number("error", 0, max_errno, o.error)
            .named("image", image_names, o.image)
            .number("waited", 0, max_seconds, o.waited_s)
            .named("damage", damage_names, o.damage)
            .named("chip", chip_names, o.chip)
            .named("image_chip", chip_names, o.image_chip);
        return if_done(r, o);
    }
    if (kind == "after_write") {
        AfterWriteEvent e;
        r.named("state", after_write_names, e.state);
        return if_done(r, e);
    }
    if (kind == "verdict") {
        RunVerdict v;
        r.number("status", 0, 255, v.status).text("reason", v.reason);
        return if_done(r, v);
    }
    // An unknown kind is refused, just like a line with bad fields.
    return std::nullopt;
}

}  // namespace

std::string mac_address_text(const std::array<std::uint8_t, 6>& a)
{
    // Six pairs of digits and five dashes make 17 characters, plus the terminating null. A byte
    // never needs more than two hex digits, so the text always fits.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
}

std::string event_line(const FlashLine& line)
{
    // Only the verdict carries free text, so only its line is cut to max_event_line; the others
    // consist of table words, numbers and a MAC.
    if (const auto* verdict = std::get_if<RunVerdict>(&line)) return verdict_line(*verdict);
    return download_event_line(std::get<DownloadEvent>(line));
}

std::optional<FlashLine> parse_event_line(std::string_view line)
{
    // A line of exactly max_event_line bytes is accepted, the same bound verdict_line cuts to. The
    // result holds no view into line, so the caller may reuse its buffer afterwards.
    if (line.empty() || line.size() > max_event_line) return std::nullopt;
    Reader r(line);
    return parse_fields(r);
}
