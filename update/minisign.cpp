/*
 * Turns the text of a public key line and of a signature file into arrays of fixed size, then
 * checks a file held in memory against them. Parsing is all or nothing: a wrong length, letter or
 * stray line yields no value, so check_signature can rely on the sizes. That check compares the
 * key ID, then the file's signature, then the global one, and the first failure names the result.
 * The public functions call sodium_ready before they use libsodium.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "update/sodium_ready.h"

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

std::string_view trim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The bytes of a base64 text when they are exactly size long.
std::optional<std::vector<std::uint8_t>> decode_exact(std::string_view text, std::size_t size)
{
    // The spare byte lets a text that is one byte too long decode in full and then fail on its
    // length: 43 bytes found where 42 were wanted.
    std::vector<std::uint8_t> out(size + 1);
    std::size_t length = 0;
    const char* end = nullptr;
    // Decoding stops without an error at the first character outside the alphabet, so text after
    // the base64 shows only in end falling short of the text's end.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != size)
        return std::nullopt;
    out.resize(size);
    return out;
}

// The lines of a text, without their line ends.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    // A final LF makes no extra empty line: "a\nb\n" gives two lines. The lines are views into the
    // caller's text, which must outlive them.
    while (!text.empty()) {
        const auto lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

// N comes from the target array; from must have that many bytes, which the exact lengths asked of
// decode_exact ensure.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, const std::uint8_t* from)
{
    std::copy(from, from + N, to.begin());
}
}  // namespace

std::optional<MinisignKey> parse_minisign_key(std::string_view line)
{
    sodium_ready();
    // Of the 42 bytes, 0 and 1 are the letters, 2 to 9 the ID and 10 to 41 the key, hence the
    // offsets below.
    const auto bytes = decode_exact(trim(line), 2 + 8 + 32);
    if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
    MinisignKey key;
    copy_into(key.id, bytes->data() + 2);
    copy_into(key.key, bytes->data() + 10);
    return key;
}

std::optional<MinisignSignature> parse_minisig(std::string_view text)
{
    sodium_ready();
    const auto lines = split_lines(text);
    if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return std::nullopt;
    // Blank lines may follow the fourth, but any other text there refuses the whole file.
    for (std::size_t i = 4; i < lines.size(); ++i)
        if (!trim(lines[i]).empty()) return std::nullopt;
    const auto sig = decode_exact(trim(lines[1]), 2 + 8 + 64);
    const auto global = decode_exact(trim(lines[3]), 64);
    if (!sig || !global || (*sig)[0] != 'E') return std::nullopt;
    const char form = static_cast<char>((*sig)[1]);
    if (form != 'd' && form != 'D') return std::nullopt;
    MinisignSignature s;
    s.prehashed = form == 'D';
    copy_into(s.key_id, sig->data() + 2);
    copy_into(s.signature, sig->data() + 10);
    // Kept with any blanks at its end, because the global signature covers these exact bytes.
    s.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    copy_into(s.global_signature, global->data());
    return s;
}

SignatureCheck check_signature(const MinisignSignature& sig, const MinisignKey& key, std::string_view file)
{
    sodium_ready();
    // The ID is only a label: a match proves nothing yet, but a difference tells a wrong key from
    // a changed file.
    if (sig.key_id != key.id) return SignatureCheck::other_key;
    const auto* data = reinterpret_cast<const unsigned char*>(file.data());
    std::size_t size = file.size();
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
    if (sig.prehashed) {
        crypto_generichash(hash.data(), hash.size(), data, size, nullptr, 0);
        data = hash.data();
        size = hash.size();
    }
    if (crypto_sign_verify_detached(sig.signature.data(), data, size, key.key.data()) != 0)
        return SignatureCheck::bad_signature;
    // The signed message is rebuilt here: with the comment "quellport 1.2.0" it is 64 + 15 = 79
    // bytes. The comment may be relied on only after this second check.
    std::vector<unsigned char> signed_comment(sig.signature.begin(), sig.signature.end());
    signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0)
        return SignatureCheck::bad_trusted_comment;
    return SignatureCheck::good;
}
