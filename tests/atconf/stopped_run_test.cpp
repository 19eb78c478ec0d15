// "quellport conf" stopped by Ctrl-C while the simulated module sends its
// answer in pieces, then "quellport at" on the same port, both run as the
// program: the stopped run reads what it was owed before it gives the port
// back, and the next run prints its own answer and nothing of the old one.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/upgrade/module_fixture.h"

namespace {

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StoppedRun : public ModuleFixture {
protected:
    void SetUp() override
    {
        qpsim::Options o;
        // Longer than the pause a command waits for before it is sent.
        o.faults.split_replies_ms = 300;
        start_module(o);
    }
    // The program with args, sent SIGINT once the module has received
    // stop_at when it is given: its exit status, standard output in out and
    // standard error in err.
    int program(std::vector<std::string> args, const std::string& stop_at = {})
    {
        args.insert(args.begin(), QUELLPORT_BINARY);
        std::ofstream(dir / "out").close();
        ChildProcess child(args, (dir / "out").string(), (dir / "err").string());
        if (!stop_at.empty()) {
            EXPECT_TRUE(sim->wait_received(stop_at, 30s)) << stop_at;
            child.signal(SIGINT);
        }
        const int status = child.wait(60s);
        out = read_all(dir / "out");
        err = read_all(dir / "err");
        return status;
    }

    std::string out;
    std::string err;
};

// Stopped in the first, second and third exchange of a read.
TEST_F(StoppedRun, TheNextRunGetsItsOwnAnswerAndNothingOld)
{
    for (const char* stop_at : {"AT+WPRT=?\r\n", "AT+ATM=?\r\n", "AT+ATRM=?\r\n"}) {
        SCOPED_TRACE(stop_at);
        sim->clear_received();
        EXPECT_EQ(program({"conf", "--lang", "en", "--port", sim->device_link(), "--read"}, stop_at), 1);
        EXPECT_NE(err.find("was interrupted!"), std::string::npos) << err;
        EXPECT_EQ(sim->queued_output(), 0u) << "the port closed with the answer still on its way";

        EXPECT_EQ(program({"at", "--port", sim->device_link(), "AT+QMAC"}), 0) << err;
        EXPECT_EQ(out, "+OK=286DCD5A0102\n");
        EXPECT_EQ(err, "");
    }
}

}  // namespace
