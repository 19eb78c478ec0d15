// The update check against a real HTTP server on loopback (http_server.py),
// with packages signed by the real minisign tool: what the status line says
// for each shape of answer, which files are left, and what is handed on to
// the replacement.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>

#include <cctype>
#include <optional>
#include <vector>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "tests/update/update_fixture.h"
#include "update/package_verify.h"
#include "update/update_check.h"

namespace {

using namespace update_test;

const std::string newer_release = "quellport 999.0.0";
const char* const full_percent = "新版本已下载100%......\r\n";

// Several pieces of the body, so that the percentage moves.
std::string package_bytes()
{
    std::string bytes = "#!/bin/sh\nexit 0\n";
    for (int i = 0; bytes.size() < 48 * 1024; ++i) bytes += std::to_string(i * 7919) + "\n";
    return bytes;
}

class UpdateCheck : public ::testing::Test {
protected:
    // googletest calls this once for each suite, so the plain tests and the parameterized ones
    // each make their own pair of keys. The folder must stay until the last test has signed,
    // because a SigningKey holds only the path of its secret file.
    static void SetUpTestSuite()
    {
        without_proxy();
        keys_ = new TempDir;
        key_ = new SigningKey(make_key(keys_->path(), "release"));
        other_ = new SigningKey(make_key(keys_->path(), "other"));
    }
    static void TearDownTestSuite()
    {
        delete key_;
        delete other_;
        delete keys_;
    }

    // The window's status texts in order, and the package handed on.
    struct Run {
        std::vector<std::string> statuses;
        std::string final_status;
        // Empty unless the check called the replacement step, which is how a refused or failed
        // update is told from an accepted one.
        std::optional<VerifiedPackage> installed;
        std::string installed_bytes;
    };

    // Settings for a check that can succeed with a package signed by the release key. A test then
    // changes the one field it is about, such as the limits or the public key.
    UpdateSetup setup_for(const std::string& host, bool silent = false)
    {
        UpdateSetup s;
        s.host = host;
        s.pubkey = key_->public_line;
        s.program_file = program().string();
        s.download_file = download().string();
        s.limits.max_body = max_package_bytes;
        s.silent = silent;
        return s;
    }

    // Runs one whole check on the calling thread and gathers what it showed. The callback stands
    // where the replacement would be and only records, so the program file is not exchanged. Both
    // lambdas write into run by reference, so the check must be over when this returns.
    Run check(const UpdateSetup& setup, Language language = Language::zh)
    {
        HeadlessWindow window(language);
        Run run;
        window.on_set_text = [&run](int id, const std::string& text) {
            if (id == idc::status) run.statuses.push_back(text);
        };
        run_update_check(window, setup, [&run](Window&, const UpdateSetup&, const VerifiedPackage& p) {
            run.installed = p;
            // Read while the callback runs, so the bytes compared later are those the replacement
            // would have found at that moment.
            run.installed_bytes = read_file(p.path);
        });
        // Taken from the window and not from statuses, which may be empty: a silent check that
        // shows nothing gives "" here.
        run.final_status = window.text(idc::status);
        return run;
    }

    fs::path root() const { return dir_.path() / "root"; }
    // The path below the server's root under which the check asks for the package; its signature
    // lies beside it with .minisig added. The download goes one folder higher, so it never
    // overwrites the served file.
    fs::path served_package() const { return root() / "test/wm/quellport.zip"; }
    fs::path program() const { return dir_.path() / "program"; }
    fs::path download() const { return dir_.path() / "quellport.zip"; }

    TempDir dir_;
    static inline TempDir* keys_;
    static inline SigningKey* key_;
    static inline SigningKey* other_;
};

// One shape of the server's answer and what the check makes of it.
struct Answer {
    const char* name;
    const char* shape;  // nullptr: nothing listening
    bool served = true;
    bool signed_ = true;
    std::string comment = newer_release;
    bool other_key = false;
    bool tampered = false;
    std::size_t signature_size = 0;  // a signature file of this many bytes instead of minisign's
    // The program file gets as many bytes as the package but other contents, so "no new version"
    // follows from the size alone.
    bool same_size = false;
    bool silent = false;
    bool no_key = false;
    // With the default the trickling server fails on its rate. The deadline row lowers this to 1
    // and sets total to 2 s, so that the time limit ends the download.
    long min_rate = 1024;
    std::chrono::milliseconds total = 10min;
    std::string expected;  // last status text ("" nothing shown)
    bool installs = false;
    bool percent = false;
};

// googletest finds this by argument lookup and prints the row's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const Answer& a, std::ostream* os)
{
    *os << a.name;
}

class UpdateAnswer : public UpdateCheck, public ::testing::WithParamInterface<Answer> {};

TEST_P(UpdateAnswer, GetsItsStatusAndLeavesTheRightFiles)
{
    const Answer& c = GetParam();
    const std::string package = package_bytes();
    if (c.served) {
        write_file(served_package(), package);
        // Signing comes first and the two changes below follow. A signature made after the
        // tampering would match the altered package, and signing after the next line would replace
        // the oversized signature file.
        if (c.signed_) sign(c.other_key ? *other_ : *key_, served_package(), c.comment);
        if (c.signature_size) write_file(served_package().string() + ".minisig", std::string(c.signature_size, 'S'));
        // Byte 100 lies among the digits and line breaks, so "X" is always a change. The length
        // stays the same, which leaves only the signature to notice it.
        if (c.tampered) write_file(served_package(), package.substr(0, 100) + "X" + package.substr(101));
    }
    write_file(program(), c.same_size ? std::string(package.size(), 'o') : "the old build");
    // Exactly one of the two is filled, and it lives to the end of the test. The refusing port
    // must stay bound during the check, or another process could take it and answer.
    std::optional<HttpServer> server;
    std::optional<RefusingPort> refusing;
    if (c.shape)
        server.emplace(root(), c.shape, dir_.path());
    else
        refusing.emplace();
    UpdateSetup setup = setup_for(server ? server->host() : refusing->host(), c.silent);
    setup.limits.stall = 1s;  // the stalling server is given up quickly
    setup.limits.min_rate = c.min_rate;
    setup.limits.total = c.total;
    if (c.no_key) setup.pubkey.clear();

    const Run run = check(setup);

    EXPECT_EQ(run.final_status, c.expected);
    EXPECT_EQ(run.installed.has_value(), c.installs);
    if (run.installed) {
        // canonical throws when the file does not exist, so this also requires that an accepted
        // download is still there for the replacement.
        EXPECT_EQ(run.installed->path, fs::canonical(download()).string());
        EXPECT_EQ(run.installed_bytes, package);
    } else {
        EXPECT_FALSE(fs::exists(download())) << "the download file is left behind";
    }
    std::vector<std::string> percents;
    for (const std::string& s : run.statuses)
        if (s.starts_with("新版本已下载")) percents.push_back(s);
    if (c.percent) {
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.back(), full_percent);
        // At least three texts: a single jump to 100% would satisfy the line above but not this
        // one.
        EXPECT_GT(percents.size(), 2u) << "the percentage moves while the body arrives";
    } else if (c.installs) {
        EXPECT_TRUE(percents.empty()) << "no percentage without a Content-Length";
    }
    // "the old build" has 13 bytes. Even after an accepted package the size is unchanged, since
    // the callback in check() replaces nothing.
    EXPECT_EQ(read_file(program()).size(), c.same_size ? package.size() : 13u) << "the program file is kept";
}

const char* const too_slow = "新版本下载过慢或超时，已删除下载文件，未更新!";

// The rows around a limit stand in pairs: a signature file of 16384 bytes is read and found
// malformed, one of 16385 is refused for its size. In the silent rows a newer version is announced
// without being installed, and failures leave the status line empty.
INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateAnswer,
    ::testing::Values(
        Answer{.name = "404", .shape = "plain", .served = false, .expected = "暂无新版本!"},
        Answer{.name = "nothing listening", .shape = nullptr, .expected = "新版本检查失败，可能暂无网络!"},
        Answer{.name = "no answer at all", .shape = "stall-head", .expected = "新版本检查失败，可能暂无网络!"},
        Answer{.name = "same size", .shape = "plain", .same_size = true, .expected = "暂无新版本!"},
        Answer{.name = "newer, signed", .shape = "plain", .expected = full_percent, .installs = true, .percent = true},
        Answer{.name = "no Content-Length", .shape = "no-length", .expected = "存在新版本，正在下载...", .installs = true},
        Answer{.name = "status 500 with a body", .shape = "status500",
               .expected = "新版本缺少签名文件，已删除下载文件，未更新!"},
        Answer{.name = "stall in the body", .shape = "stall", .expected = too_slow},
        // A byte now and then keeps no stall limit from ending the download.
        Answer{.name = "trickle below the rate", .shape = "trickle", .expected = too_slow},
        Answer{.name = "trickle past the deadline", .shape = "trickle", .min_rate = 1, .total = 2s,
               .expected = too_slow},
        Answer{.name = "body cut short", .shape = "truncate", .expected = "新版本下载中断，已删除下载文件，未更新!"},
        Answer{.name = "over 64 MiB", .shape = "huge", .expected = "新版本文件超过64MiB，已拒绝下载，未更新!"},
        Answer{.name = "tampered", .shape = "plain", .tampered = true,
               .expected = "新版本签名校验失败(文件不完整或被篡改)，已删除下载文件，未更新!"},
        Answer{.name = "another key", .shape = "plain", .other_key = true,
               .expected = "新版本不是用更新公钥签名的，已删除下载文件，未更新!"},
        Answer{.name = "no signature", .shape = "plain", .signed_ = false,
               .expected = "新版本缺少签名文件，已删除下载文件，未更新!"},
        Answer{.name = "signature file over 16 KiB", .shape = "plain", .signature_size = 16 * 1024 + 1,
               .expected = "新版本签名文件超过16KiB，已删除下载文件，未更新!"},
        Answer{.name = "signature file of 16 KiB that is none", .shape = "plain", .signature_size = 16 * 1024,
               .expected = "新版本签名文件格式错误，已删除下载文件，未更新!"},
        Answer{.name = "older release", .shape = "plain", .comment = "quellport 0.0.1",
               .expected = "下载的版本不比当前版本新，已删除下载文件，未更新!"},
        Answer{.name = "no key configured", .shape = "plain", .no_key = true,
               .expected = "检测到新版本，但未设置更新公钥(quellport.conf的UPDATE节pubkey)，未更新!"},
        Answer{.name = "silent, newer", .shape = "plain", .silent = true, .expected = "检测到新版本, 请更新!"},
        Answer{.name = "silent, same size", .shape = "plain", .same_size = true, .silent = true, .expected = ""},
        Answer{.name = "silent, 404", .shape = "plain", .served = false, .silent = true, .expected = ""},
        Answer{.name = "silent, nothing listening", .shape = nullptr, .silent = true, .expected = ""}),
    [](const auto& info) {
        // googletest accepts only letters, digits and underscores in a test name, so "newer,
        // signed" becomes newer__signed. Two rows whose names differ only in punctuation would
        // collide.
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST_F(UpdateCheck, PercentageClimbsToExactlyOneHundred)
{
    write_file(served_package(), package_bytes());
    sign(*key_, served_package(), newer_release);
    write_file(program(), "old");
    HttpServer server(root(), "plain", dir_.path());
    const Run run = check(setup_for(server.host()));
    unsigned last = 0;
    int count = 0;
    for (const std::string& s : run.statuses) {
        unsigned percent = 0;
        // Texts without a number after the prefix are skipped. A match leaves the number in
        // percent, so the closing text gives 100.
        if (std::sscanf(s.c_str(), "新版本已下载%u%%", &percent) != 1) continue;
        EXPECT_GE(percent, last);
        EXPECT_LE(percent, 100u);
        last = percent;
        ++count;
    }
    EXPECT_EQ(last, 100u);
    EXPECT_GT(count, 0);
}

TEST_F(UpdateCheck, TheProxyOfTheEnvironmentCarriesTheRequest)
{
    write_file(served_package(), package_bytes());
    sign(*key_, served_package(), newer_release);
    write_file(program(), "old");
    HttpServer proxy(root(), "plain", dir_.path());
    // A name that never resolves: only the proxy can answer for it.
    const UpdateSetup setup = setup_for("quellport-update.invalid");
    // The counter-check: without a proxy the name leads nowhere, so the success below can only
    // come through the proxy.
    EXPECT_EQ(check(setup).final_status, "新版本检查失败，可能暂无网络!");

    // Set after a first check has already run, so the variable must be looked up anew for each
    // check. It is removed before the expectations, because it belongs to the whole process and
    // later tests would be sent to a server that has gone.
    setenv("http_proxy", ("http://" + proxy.host()).c_str(), 1);
    const Run run = check(setup);
    unsetenv("http_proxy");
    EXPECT_TRUE(run.installed);
    EXPECT_EQ(run.installed_bytes, package_bytes());
}

TEST_F(UpdateCheck, AHostThatIsNoHostIsTheConnectionFailureWithWhatIsWrong)
{
    // 102 characters, refused for the slash. The message quotes only the first 64: "a/" and 62
    // times "b".
    const std::string long_host = "a/" + std::string(100, 'b');
    struct Case {
        std::string host;
        std::string status;
    };
    const Case cases[] = {
        {"", "检测更新失败2! 未设置更新服务器：请在quellport.conf的[UPDATE]中设置host"},
        {"127.0.0.1/other", "检测更新失败2! 更新服务器[127.0.0.1/other]不是主机名：请在quellport.conf的[UPDATE]中改正host"},
        {"user@127.0.0.1", "检测更新失败2! 更新服务器[user@127.0.0.1]不是主机名：请在quellport.conf的[UPDATE]中改正host"},
        {"127.0.0.1 x", "检测更新失败2! 更新服务器[127.0.0.1 x]不是主机名：请在quellport.conf的[UPDATE]中改正host"},
        {long_host, "检测更新失败2! 更新服务器[" + long_host.substr(0, 64) + "]不是主机名：请在quellport.conf的[UPDATE]中改正host"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check(setup_for(c.host)).final_status, c.status) << c.host;
        // The same host in a silent check: even a wrong setting is not reported.
        EXPECT_EQ(check(setup_for(c.host, true)).final_status, "") << c.host;
    }
}

// A window in English shows the same texts from the same entries, the
// configured host quoted as it is.
TEST_F(UpdateCheck, AWindowInEnglishGetsTheSameTextsInEnglish)
{
    EXPECT_EQ(check(setup_for("主机/other"), Language::en).final_status,
              "Update check failed 2! The update server [主机/other] is no host name: correct host in [UPDATE] of "
              "quellport.conf");
    write_file(served_package(), package_bytes());
    sign(*key_, served_package(), newer_release);
    write_file(program(), "old");
    HttpServer server(root(), "plain", dir_.path());
    const Run run = check(setup_for(server.host()), Language::en);
    ASSERT_FALSE(run.statuses.empty());
    EXPECT_EQ(run.statuses.front(), "A new release exists, downloading...");
    EXPECT_EQ(run.final_status, "New release downloaded 100%......\r\n");
    EXPECT_TRUE(run.installed);
}

TEST_F(UpdateCheck, ASecondCheckDoesNotWriteTheDownloadOfTheFirst)
{
    write_file(served_package(), package_bytes());
    sign(*key_, served_package(), newer_release);
    write_file(program(), "old");
    write_file(download(), "being written by another check");
    // A flock belongs to the open file, not to the process, so this second descriptor shuts out
    // the check although both run in the same process. Reading access is enough for an exclusive
    // lock.
    const int other = open(download().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    HttpServer server(root(), "plain", dir_.path());

    const Run run = check(setup_for(server.host()));

    EXPECT_EQ(run.final_status, "另一次检测正在下载新版本，请稍候!");
    EXPECT_FALSE(run.installed);
    // The old text must survive in full: opening the download file with truncation before asking
    // for the lock would already have emptied it.
    EXPECT_EQ(read_file(download()), "being written by another check");
    close(other);
}

// The thread body reads section UPDATE of quellport.conf in the working
// directory; the shipped file has it with both keys empty.
TEST_F(UpdateCheck, OnlyTheFirstCheckIsSilentAndTheShippedSettingsReportNoServer)
{
    fs::copy_file(QUELLPORT_SOURCE_DIR "/quellport.conf", dir_.path() / "quellport.conf");
    // The working directory belongs to the whole process. It is put back at the end, before the
    // fixture removes the folder, so that later tests do not start in a directory that no longer
    // exists.
    const fs::path before = fs::current_path();
    fs::current_path(dir_.path());
    HeadlessWindow window;
    // 1 marks the first check. update_thread is called directly here, so it has finished when it
    // returns, with the flag at 0; the second call with the same flag therefore speaks up.
    std::atomic<int> first{1};
    update_thread(window, first);
    EXPECT_EQ(window.text(idc::status), "");
    EXPECT_EQ(first.load(), 0);
    update_thread(window, first);
    EXPECT_EQ(window.text(idc::status), "检测更新失败2! 未设置更新服务器：请在quellport.conf的[UPDATE]中设置host");
    EXPECT_FALSE(fs::exists(dir_.path() / "quellport.zip"));
    fs::current_path(before);
}

}  // namespace
