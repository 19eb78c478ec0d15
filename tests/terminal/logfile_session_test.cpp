// The log's generations through the real monitor thread: sessions of a
// module on a pseudo-terminal, each port opened and closed as "打开串口" and
// "关闭串口" do, some in the hex view.
#include "terminal/port_list.h"
#include "tests/terminal/monitor_fixture.h"

namespace {
using namespace monitor_test;

class LogSessions : public MonitorFixture {
public:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        fill_comlist(window);
    }
    PtyPort port{"ttyS4"};  // COM5
};

// What the log of COM5 and its generations .1 to .3 hold, stamps as <S>,
// "-" for one that is not there.
std::vector<std::string> logs_of_com5()
{
    std::vector<std::string> out;
    for (const char* suffix : {"", ".1", ".2", ".3"}) {
        const std::string path = std::string("logs/w600_com5.log") + suffix;
        out.push_back(std::filesystem::exists(path) ? stamps_as_s(read_file(path)) : "-");
    }
    return out;
}

TEST_F(LogSessions, EveryOpenKeepsTheLogsOfTheOpensBeforeIt)
{
    // Two generations kept: the fourth session's log pushes the first out.
    std::ofstream("quellport.conf") << "[LOG]\nkeep=2\n";
    window.set_check(idc::save_log, BST_CHECKED);
    struct Session {
        const char* sent;
        bool hex;
        const char* shown;              // what the view shows of it
        std::vector<std::string> logs;  // the log, .1, .2 and .3 afterwards
    };
    const Session sessions[] = {
        {"A\n", false, "A\n", {"<S>A\n", "-", "-", "-"}},
        {"B\n", true, "42 0A", {"<S>B\n", "<S>A\n", "-", "-"}},
        {"C\n", false, "C\n", {"<S>C\n", "<S>B\n", "<S>A\n", "-"}},
        {"D\n", false, "D\n", {"<S>D\n", "<S>C\n", "<S>B\n", "-"}},
    };
    int n = 0;
    for (const Session& s : sessions) {
        SCOPED_TRACE("session " + std::to_string(++n));
        window.set_check(idc::hex_show, s.hex ? BST_CHECKED : 0);
        open();
        port.send(s.sent);
        ASSERT_TRUE(view_has(s.shown));
        close_port();
        EXPECT_EQ(logs_of_com5(), s.logs);
        EXPECT_EQ(status_count(shown(text_log_not_kept)), 0);
    }
}
}  // namespace
