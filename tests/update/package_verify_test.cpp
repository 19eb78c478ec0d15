// Verification of a downloaded package with signatures made by the real
// minisign tool: the formats, the signature checks, and the release that the
// trusted comment names.
#include <gtest/gtest.h>

#include "tests/update/update_fixture.h"
#include "update/minisign.h"
#include "update/package_verify.h"
#include "update/release_version.h"

namespace {

using namespace update_test;

// Signs a small package with the real minisign tool and follows the result up through the layers:
// parsing the signature and key texts, checking one against the other and the package, and the
// final verdict, which also weighs the release named in the trusted comment. The suite shares one
// temporary folder and two key pairs, one to sign with and one that must not match. Every
// signature is made under the same file names in that folder, so each is read back as text before
// the next is made. The release number tests need no keys.
class Signed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder comes first because both keys are made inside it. They are made once for the
        // suite, not for every test.
        dir_ = new TempDir;
        key_ = new SigningKey(make_key(dir_->path(), "release"));
        other_ = new SigningKey(make_key(dir_->path(), "other"));
    }
    static void TearDownTestSuite()
    {
        delete key_;
        delete other_;
        delete dir_;
    }

    // The package text signed by key with this comment; its .minisig text.
    static std::string signature_of(const std::string& package, const SigningKey& key, const std::string& comment,
                                    bool legacy = false)
    {
        const fs::path file = dir_->path() / "package";
        write_file(file, package);
        // With the previous signature gone, a failed signing cannot pass off an older one as its
        // result.
        fs::remove(dir_->path() / "package.minisig");
        sign(key, file, comment, legacy);
        return read_file(dir_->path() / "package.minisig");
    }

    static inline TempDir* dir_;
    static inline SigningKey* key_;
    static inline SigningKey* other_;
};

// The text is 25 bytes of script and 3000 of filler, 3025 in all, so there is room to cut it or
// change a byte far from either end.
const std::string package = std::string("#!/bin/sh\necho new build\n") + std::string(3000, 'x');
// It has to be above the running version, or the good package would be judged not newer.
const std::string newer = "quellport 999.0.0";

TEST_F(Signed, BothFormsOfMinisignVerify)
{
    for (bool legacy : {false, true}) {
        const auto sig = parse_minisig(signature_of(package, *key_, newer, legacy));
        ASSERT_TRUE(sig) << "legacy " << legacy;
        // The newer form signs a hash of the file, the legacy form the file itself; the parser
        // must tell them apart, as each is checked differently.
        EXPECT_EQ(sig->prehashed, !legacy);
        EXPECT_EQ(sig->trusted_comment, newer);
        EXPECT_EQ(check_signature(*sig, *parse_minisign_key(key_->public_line), package), SignatureCheck::good);
    }
}

TEST_F(Signed, SignatureChecksFailForTheRightReason)
{
    const std::string sig_text = signature_of(package, *key_, newer);
    std::string tampered = package;
    // Byte 40 lies in the filler: 'x' (0x78) becomes 'y' (0x79), one bit changed and the length
    // kept.
    tampered[40] ^= 1;
    std::string comment_changed = sig_text;
    // The signature over the package is untouched and still fits. Only the second signature, which
    // covers the trusted comment, can show this edit, hence a result of its own.
    comment_changed.replace(comment_changed.find("999.0.0"), 7, "999.0.1");
    std::string crlf;
    // Every line feed gets a carriage return before it, as when the file has passed through a
    // Windows editor; the result must still verify.
    for (char c : sig_text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    struct Case {
        const char* name;
        std::string sig;
        const SigningKey* key;
        std::string file;
        SignatureCheck expected;
    };
    const Case cases[] = {
        {"good", sig_text, key_, package, SignatureCheck::good},
        {"CR LF line ends", crlf, key_, package, SignatureCheck::good},
        {"one bit changed", sig_text, key_, tampered, SignatureCheck::bad_signature},
        {"truncated", sig_text, key_, package.substr(0, package.size() - 1), SignatureCheck::bad_signature},
        {"empty file", sig_text, key_, "", SignatureCheck::bad_signature},
        {"another key", sig_text, other_, package, SignatureCheck::other_key},
        {"trusted comment edited", comment_changed, key_, package, SignatureCheck::bad_trusted_comment},
    };
    for (const Case& c : cases) {
        const auto sig = parse_minisig(c.sig);
        ASSERT_TRUE(sig) << c.name;
        EXPECT_EQ(check_signature(*sig, *parse_minisign_key(c.key->public_line), c.file), c.expected) << c.name;
    }
}

TEST_F(Signed, MalformedTextsAreNoSignatureAndNoKey)
{
    const std::string sig_text = signature_of(package, *key_, newer);
    // A signature file has four lines: untrusted comment, signature, trusted comment, and the
    // signature over that comment. They are split here so that the cases can drop, swap or damage
    // one at a time.
    std::istringstream in(sig_text);
    std::string untrusted, sig_line, trusted, global;
    std::getline(in, untrusted);
    std::getline(in, sig_line);
    std::getline(in, trusted);
    std::getline(in, global);
    const auto join = [](std::initializer_list<std::string> lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        return text;
    };
    std::string other_algorithm = sig_line;
    // In base64 'U' is 20 (010100) and 'X' is 23 (010111), so the second byte's upper half goes
    // from 0100 to 0111 and it is no longer 'D'. Length and alphabet stay valid, which leaves the
    // algorithm as the only fault.
    other_algorithm[1] = 'X';  // "RU…" is "ED"; "RX…" decodes to another algorithm
    const struct {
        const char* name;
        std::string text;
    } signatures[] = {
        {"empty", ""},
        {"three lines", join({untrusted, sig_line, trusted})},
        {"no untrusted comment line", join({sig_line, sig_line, trusted, global})},
        {"no trusted comment line", join({untrusted, sig_line, untrusted, global})},
        {"signature cut short", join({untrusted, sig_line.substr(0, 40), trusted, global})},
        {"not base64", join({untrusted, "!!!!" + sig_line.substr(4), trusted, global})},
        {"another algorithm", join({untrusted, other_algorithm, trusted, global})},
        {"more text after it", join({untrusted, sig_line, trusted, global, "more"})},
        {"an HTML error page", "<html><body>500</body></html>\n"},
    };
    for (const auto& s : signatures) EXPECT_FALSE(parse_minisig(s.text)) << s.name;

    const std::string key_line = key_->public_line;
    // Blanks and line ends around the key are accepted, so a key copied with them still works.
    EXPECT_TRUE(parse_minisign_key("  " + key_line + " \r\n"));
    // The last text has the 56 characters of a real key (42 bytes in base64) and begins like one,
    // so its length alone does not give it away. The signature line is valid base64 but no key.
    for (const std::string& bad : {std::string(), key_line.substr(0, 50), "x" + key_line, sig_line,
                                   std::string("RWQ") + std::string(53, '!')})
        EXPECT_FALSE(parse_minisign_key(bad)) << bad;
}

TEST(ReleaseVersion, ComparesNumbersNotText)
{
    const struct {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        {"1.2.0", "1.1.1", true},  {"1.1.1", "1.1.1", false}, {"1.1.0", "1.1.1", false},
        {"1.10.0", "1.9.9", true}, {"1.2", "1.2.0", false},   {"1.2.0.1", "1.2", true},
        {"2", "1.99.99", true},    {"0.9.9", "1.0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(version_newer(*parse_version(c.a), *parse_version(c.b)), c.newer) << c.a << " > " << c.b;

    // Four parts are accepted above, five are not. The ten digits would fit a 32-bit unsigned
    // number and are refused all the same.
    for (const char* bad : {"", "1.", ".1", "1..2", "1.2.0-rc1", "v1.2", "1.2.3.4.5", "1 .2", "1234567890"})
        EXPECT_FALSE(parse_version(bad)) << bad;
    // The running version is one side of the comparison in verify_package, so it must itself be a
    // well-formed number.
    EXPECT_TRUE(parse_version(running_version()));
}

TEST(ReleaseVersion, TrustedCommentNamesTheRelease)
{
    EXPECT_EQ(released_version("quellport 1.2.0"), (std::vector<unsigned>{1, 2, 0}));
    // The match is exact: one space, the same letter case, nothing after the number. The last text
    // has the form of minisign's default comment, so a package signed without a chosen comment
    // names no release.
    for (const char* other : {"quellport", "quellport ", "quellport  1.2.0", "quellport 1.2.0 beta",
                              "Quellport 1.2.0", "timestamp:1700000000\tfile:quellport.zip\thashed"})
        EXPECT_FALSE(released_version(other)) << other;
}

TEST_F(Signed, PackageVerdictNamesWhatIsWrong)
{
    const std::string good_sig = signature_of(package, *key_, newer);
    // This and the next two are valid signatures by the right key; only the comment differs, so
    // their verdicts can come only from the release check.
    const std::string running_sig = signature_of(package, *key_, "quellport " + std::string(running_version()));
    const std::string older_sig = signature_of(package, *key_, "quellport 0.0.1");
    const std::string unversioned_sig = signature_of(package, *key_, "built on a Tuesday");
    std::string tampered = package;
    tampered.back() = 'y';

    const struct {
        const char* name;
        // nullopt means that there is no signature at all, which gets another verdict than a text
        // that is no signature.
        std::optional<std::string> sig;
        std::string key;
        std::string file;
        PackageVerdict expected;
    } cases[] = {
        {"good", good_sig, key_->public_line, package, PackageVerdict::good},
        {"no key", good_sig, "", package, PackageVerdict::no_key},
        {"blank key", good_sig, "  ", package, PackageVerdict::no_key},
        {"not a key", good_sig, "RWQnotakey", package, PackageVerdict::bad_key},
        {"no signature", std::nullopt, key_->public_line, package, PackageVerdict::no_signature},
        {"not a signature", std::string("not here"), key_->public_line, package, PackageVerdict::bad_signature_file},
        {"another key", good_sig, other_->public_line, package, PackageVerdict::other_key},
        {"tampered", good_sig, key_->public_line, tampered, PackageVerdict::bad_signature},
        {"truncated", good_sig, key_->public_line, package.substr(0, 100), PackageVerdict::bad_signature},
        {"same release", running_sig, key_->public_line, package, PackageVerdict::not_newer},
        {"older release", older_sig, key_->public_line, package, PackageVerdict::not_newer},
        {"no release named", unversioned_sig, key_->public_line, package, PackageVerdict::no_version},
    };
    for (const auto& c : cases) {
        // The view points into the case's own string, which outlives the call because c refers to
        // the table's element.
        const auto sig = c.sig ? std::optional<std::string_view>(*c.sig) : std::nullopt;
        EXPECT_EQ(verify_package(c.file, sig, c.key, running_version()), c.expected) << c.name;
    }
}

}  // namespace
