// Speed of the module configuration chains.
//
// A full read (14 queries) and a full write (10 settings) against the
// simulated module at 115200 baud with wire pacing, through the same chain
// code as the window's buttons, on the headless window. Beside each chain,
// in the same run, a bare loop sends the same commands on the same port and
// waits for each "+OK" line with nothing else around it: the floor that the
// line and the simulator set.
//
// Printed per chain: the wire time of its commands and replies (10 bits a
// byte, one direction after the other), the bare loop's time, the chain's
// time, the ratio of the chain to each, and what the chain adds to the bare
// loop per exchange. (The simulator's pacing lets a direction that was idle
// carry a few milliseconds' worth at once, so request-reply traffic can run
// faster than the wire; the bare loop is the fair comparison.)
//
// Before each command the chain waits for a quiet line (the settle of
// atconf/at_exchange.h); the bare loop does not, so most of what the chain
// adds per exchange is that settle.
//
// Usage: atconf_bench [rounds]   (default 20)
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "atconf/module_conf.h"
#include "core/control_ids.h"
#include "core/headless_window.h"
#include "serial/terminal_link.h"
#include "serial/terminal_port.h"
#include "sim/simulator.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int line_rate = 115200;
constexpr double bits_per_byte = 10;  // 8N1

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The commands a chain sent, each with its CR LF.
std::vector<std::string> commands_in(const std::string& sent)
{
    std::vector<std::string> out;
    for (std::size_t at = 0, end; (end = sent.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(sent.substr(at, end + 2 - at));
    return out;
}

// One command and its reply up to the line end behind "+OK"; the bytes of
// the reply, 0 when it did not come.
std::size_t bare_exchange(int fd, const std::string& command)
{
    if (write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return 0;
    std::string reply;
    char buf[1024];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0) return 0;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return 0;
        reply.append(buf, static_cast<std::size_t>(n));
        std::size_t ok = reply.find("+OK");
        if (ok != std::string::npos && reply.find("\r\n", ok) != std::string::npos) return reply.size();
    }
}

struct Run {
    double chain = 0;  // seconds
    double bare = 0;
};

struct Chain {
    const char* name;
    ChainResult (*run)(Window&, TerminalLink&);  // the chain on the port, and its status text
    const char* done_text;
    std::vector<Run> runs;
    double wire = 0;
    std::size_t exchanges = 0;
};

// A chain's settings on the port of link.
AtSettings on(TerminalLink& link)
{
    AtSettings with;
    with.link = &link;
    return with;
}

ChainResult read_chain(Window& window, TerminalLink& link)
{
    ModuleReading reading;
    ChainResult r = read_module_conf(on(link), reading);
    show_reading(window, reading);
    show_chain_status(window, r);
    return r;
}

ChainResult write_chain(Window& window, TerminalLink& link)
{
    ChainResult r = write_module_conf(on(link), plan_module_write(window));
    show_chain_status(window, r);
    return r;
}

bool run_once(HeadlessWindow& window, TerminalLink& link, qpsim::Simulator& sim, Chain& c)
{
    sim.clear_received();
    auto start = Clock::now();
    ChainResult r = c.run(window, link);
    Run run;
    run.chain = seconds_since(start);
    if (r.outcome != ChainResult::Outcome::done || window.text(idc::status) != c.done_text) {
        std::fprintf(stderr, "atconf_bench: %s failed: %s\n", c.name, window.text(idc::status).c_str());
        return false;
    }
    const std::string sent = sim.received_bytes();
    std::vector<std::string> commands = commands_in(sent);
    // The module's last empty line is still on its way; the bare loop
    // starts on a quiet port.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ClearReceiveBuffer(link.fd);
    std::size_t reply_bytes = 0;
    start = Clock::now();
    for (const std::string& command : commands) {
        std::size_t n = bare_exchange(link.fd, command);
        if (n == 0) {
            std::fprintf(stderr, "atconf_bench: no reply to %s", command.c_str());
            return false;
        }
        reply_bytes += n;
    }
    run.bare = seconds_since(start);
    c.runs.push_back(run);
    c.exchanges = commands.size();
    // What the bare loop read: every reply, the empty lines included, but
    // for the last one's, which is still on its way.
    c.wire = static_cast<double>(sent.size() + reply_bytes) * bits_per_byte / line_rate;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
}

void print(const Chain& c)
{
    double chain = 0, bare = 0;
    for (const Run& r : c.runs) {
        chain += r.chain;
        bare += r.bare;
    }
    chain /= static_cast<double>(c.runs.size());
    bare /= static_cast<double>(c.runs.size());
    std::printf("%-6s %2zu exchanges  wire %5.1f ms  bare loop %5.1f ms  chain %5.1f ms  "
                "chain/bare %.2f  chain/wire %.2f  added %+.2f ms per exchange\n",
                c.name, c.exchanges, c.wire * 1e3, bare * 1e3, chain * 1e3, chain / bare, chain / c.wire,
                (chain - bare) * 1e3 / static_cast<double>(c.exchanges));
}

// The module starts with every field set, so that the write sends all ten.
void fill_module(qpsim::Simulator& sim)
{
    sim.set_config("SSID", "benchmark-network");
    sim.set_config("KEY", "0,1,benchmark-password");
    sim.set_config("APKEY", "1,0,benchmark-softap");
}

// The boot banner is on its way at the line's pace; the first chain's drain
// takes what is left of it.
void wait_for_quiet_line(const qpsim::Simulator& sim)
{
    auto by = Clock::now() + std::chrono::seconds(5);
    while (sim.queued_output() > 0 && Clock::now() < by) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    if (rounds < 1) rounds = 1;
    char templ[] = "/tmp/atconf-bench-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    const std::filesystem::path dir = templ;
    bool ok = false;
    {
        qpsim::Options options;
        options.pace = true;
        options.console_rate = line_rate;
        qpsim::Simulator sim(options);
        if (sim.start(dir.string(), 0) && sim.wait_mode(true, std::chrono::seconds(10))) {
            setenv("QUELLPORT_DEVICES", dir.c_str(), 1);
            TerminalLink link;
            link.fd = open_terminal_sequence(sim.com_number(), false, line_rate);
            wait_for_quiet_line(sim);
            fill_module(sim);
            HeadlessWindow window;
            Chain read{"read", read_chain, "读取成功!", {}};
            Chain write{"write", write_chain, "配置成功!", {}};
            ok = link.fd != -1;
            for (int i = 0; ok && i < rounds; ++i)
                ok = run_once(window, link, sim, read) && run_once(window, link, sim, write);
            link.close();
            if (ok) {
                std::printf("module configuration at %d baud with pacing, mean of %d rounds\n", line_rate, rounds);
                print(read);
                print(write);
            }
        } else {
            std::fprintf(stderr, "atconf_bench: the simulator did not start\n");
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}
