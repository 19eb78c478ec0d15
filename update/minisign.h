// Signatures in minisign's formats, checked with libsodium's Ed25519.
//
// A public key is the base64 line of a minisign .pub file: "Ed", an 8-byte
// key ID and the 32-byte key. A .minisig file holds four lines: an untrusted
// comment, the base64 signature ("Ed" over the file itself, or "ED" over its
// BLAKE2b-512 hash; the key ID; 64 bytes), "trusted comment: " with its text,
// and the base64 global signature over the signature's 64 bytes followed by
// that text, so that the trusted comment cannot be changed either.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct MinisignKey {
    std::array<std::uint8_t, 8> id;
    std::array<std::uint8_t, 32> key;
};

struct MinisignSignature {
    bool prehashed;  // "ED": the signature is over the BLAKE2b-512 hash of the file
    std::array<std::uint8_t, 8> key_id;
    std::array<std::uint8_t, 64> signature;
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature;
};

// The key of a base64 line (blanks around it are dropped); nothing for
// anything else.
std::optional<MinisignKey> parse_minisign_key(std::string_view line);

// The signature of a .minisig file's text (LF or CR LF line ends); nothing
// when the text is not one.
std::optional<MinisignSignature> parse_minisig(std::string_view text);

enum class SignatureCheck {
    good,
    other_key,          // made with another key than this one
    bad_signature,      // the file is not what was signed
    bad_trusted_comment,  // the trusted comment is not what was signed
};

SignatureCheck check_signature(const MinisignSignature& sig, const MinisignKey& key, std::string_view file);
