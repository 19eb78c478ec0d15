// Whether a downloaded package may replace the program: its detached
// minisign signature verifies against the configured public key, and its
// trusted comment names a release newer than the running build.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A larger package is refused, downloaded or copied.
inline constexpr std::uint64_t max_package_bytes = 64ull << 20;

enum class PackageVerdict {
    good,
    no_key,               // no public key is configured
    bad_key,              // the configured key is not a minisign public key
    no_signature,         // the server had no signature for the package
    bad_signature_file,   // what it had is not a minisign signature
    other_key,            // signed, but with another key
    bad_signature,        // the package is not what was signed (tampered, truncated)
    bad_trusted_comment,  // the trusted comment is not what was signed
    no_version,           // the trusted comment names no release
    not_newer,            // the release is not newer than the running build
};

// The key alone, as far as it can be judged before any download.
PackageVerdict verify_key(std::string_view pubkey_line);

PackageVerdict verify_package(std::string_view package, const std::optional<std::string_view>& minisig,
                              std::string_view pubkey_line, std::string_view running);
