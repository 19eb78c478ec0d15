// A process killed while it writes a key never leaves the user without the
// key file: after every kill the file holds the old or the new text whole.
#include "conf/vt_conf.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <string>

#include "tests/conf/key_file_fixture.h"

namespace {

constexpr int kills = 200;
// Kills land anywhere from before the first write to deep inside the loop.
constexpr long longest_delay_us = 4000;

std::string key_file_with(const std::string& value)
{
    std::string text = "# quick commands\n[ATCOMMAND]\r\n";
    for (int id = 40035; id <= 40044; ++id) text += "ATCMD_" + std::to_string(id) + "=AT+QUERY" + std::to_string(id) + "\r\n";
    text += "ATCMD_40077=" + value + "\n";
    for (int id = 40078; id <= 40091; ++id) text += "ATCMD_" + std::to_string(id) + "=AT+QUERY" + std::to_string(id) + "\r\n";
    return text;
}

[[noreturn]] void write_forever(const std::string& path, const std::string& a, const std::string& b)
{
    for (unsigned n = 0;; ++n)
        vt_conf_set_key_4str(path.c_str(), "ATCOMMAND", "ATCMD_40077", n % 2 ? a.c_str() : b.c_str());
}

TEST(KeyFileCrash, KilledWriterLeavesOldOrNewText)
{
    TempFolder folder;
    const std::string path = folder.file("quellport.conf");
    const std::string a = "AT+WPRT=?";
    const std::string b = "AT+SSID=\xE4\xBD\xA0\xE5\xA5\xBD";
    // The first write drops the head comment; from then on the file is
    // one of these two texts.
    const std::string text_a = key_file_with(a).substr(key_file_with(a).find('['));
    const std::string text_b = key_file_with(b).substr(key_file_with(b).find('['));
    write_file(path, key_file_with(a));

    std::random_device seed_source;
    const unsigned seed = seed_source();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay_us(0, longest_delay_us);

    for (int k = 0; k < kills; ++k) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) write_forever(path, a, b);
        timespec delay{0, delay_us(random) * 1000};
        ::nanosleep(&delay, nullptr);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        std::string text = read_file(path);
        ASSERT_TRUE(text == text_a || text == text_b || text == key_file_with(a)) << "kill " << k << ":\n" << text;
        char value[256];
        ASSERT_EQ(vt_conf_get_key_4str(path.c_str(), "ATCOMMAND", "ATCMD_40077", value), 0) << "kill " << k;
        ASSERT_TRUE(value == a || value == b) << "kill " << k << ": " << value;
    }

    // Only unfinished temporary files of the killed writers lie beside it.
    for (const std::string& name : folder.entries()) {
        if (name != "quellport.conf") {
            EXPECT_EQ(name.rfind("quellport.conf.", 0), 0u) << name;
        }
    }
}

}  // namespace
