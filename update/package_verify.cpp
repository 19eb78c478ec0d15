/*
 * Decides whether package bytes may be installed, through a chain of tests in which the first
 * failure is the verdict. The key comes first, then the signature file, the signatures and the
 * version, which is read from the trusted comment only after that comment has verified.
 */
#include "update/package_verify.h"

#include "update/minisign.h"
#include "update/release_version.h"

namespace {
PackageVerdict verdict_of(SignatureCheck check)
{
    switch (check) {
    case SignatureCheck::good: return PackageVerdict::good;
    case SignatureCheck::other_key: return PackageVerdict::other_key;
    case SignatureCheck::bad_signature: return PackageVerdict::bad_signature;
    case SignatureCheck::bad_trusted_comment: return PackageVerdict::bad_trusted_comment;
    }
    // A value outside the enumerators counts as a refusal.
    return PackageVerdict::bad_signature;
}
}  // namespace

PackageVerdict verify_key(std::string_view pubkey_line)
{
    // These are the blanks the key parser drops, so a blank setting reads as no_key and not as
    // bad_key.
    if (pubkey_line.find_first_not_of(" \t\r\n") == std::string_view::npos) return PackageVerdict::no_key;
    return parse_minisign_key(pubkey_line) ? PackageVerdict::good : PackageVerdict::bad_key;
}

PackageVerdict verify_package(std::string_view package, const std::optional<std::string_view>& minisig,
                              std::string_view pubkey_line, std::string_view running)
{
    if (PackageVerdict key_verdict = verify_key(pubkey_line); key_verdict != PackageVerdict::good)
        return key_verdict;
    if (!minisig) return PackageVerdict::no_signature;
    const auto sig = parse_minisig(*minisig);
    if (!sig) return PackageVerdict::bad_signature_file;
    // The dereference has a value because verify_key accepted this same line above.
    const PackageVerdict signed_verdict = verdict_of(check_signature(*sig, *parse_minisign_key(pubkey_line), package));
    if (signed_verdict != PackageVerdict::good) return signed_verdict;
    const auto released = released_version(sig->trusted_comment);
    if (!released) return PackageVerdict::no_version;
    const auto current = parse_version(running);
    // A running version that cannot be read refuses the package too, as does an equal one such as
    // 1.2 against 1.2.0.
    if (!current || !version_newer(*released, *current)) return PackageVerdict::not_newer;
    return PackageVerdict::good;
}
