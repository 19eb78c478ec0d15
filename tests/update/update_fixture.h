// What the update tests share: a temporary folder, the loopback HTTP server
// of http_server.py, and keys and signatures made with the real minisign.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/waiting.h"

namespace update_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A folder of its own for each test, removed at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "quellport-update-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs a command line tool to its end; its exit status.
inline int run_tool(const std::vector<std::string>& argv)
{
    ChildProcess child(argv, "/dev/null", "/dev/null");
    return child.started() ? child.wait(default_wait_bound) : -1;
}

// A minisign key pair without a password.
struct SigningKey {
    fs::path secret;
    std::string public_line;  // the base64 line of the .pub file
};

inline SigningKey make_key(const fs::path& folder, const std::string& name)
{
    SigningKey key{folder / (name + ".key"), {}};
    const fs::path pub = folder / (name + ".pub");
    EXPECT_EQ(run_tool({"minisign", "-G", "-W", "-f", "-p", pub.string(), "-s", key.secret.string()}), 0);
    std::istringstream lines(read_file(pub));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, key.public_line);
    return key;
}

// Signs file into file.minisig with this trusted comment; legacy: the
// signature over the file itself instead of its hash.
inline void sign(const SigningKey& key, const fs::path& file, const std::string& trusted_comment,
                 bool legacy = false)
{
    std::vector<std::string> argv = {"minisign", "-S", "-s", key.secret.string(), "-m", file.string(),
                                     "-t", trusted_comment};
    if (legacy) argv.push_back("-l");
    EXPECT_EQ(run_tool(argv), 0);
}

// http_server.py serving root with the package answered in this shape.
class HttpServer {
public:
    HttpServer(const fs::path& root, const std::string& shape, const fs::path& scratch)
        : out_(scratch / ("server-" + shape + ".out")),
          child_({"python3", QUELLPORT_SOURCE_DIR "/tests/update/http_server.py", root.string(), shape},
                 (write_file(out_, ""), out_.string()))
    {
        EXPECT_TRUE(wait_until([this] { return read_file(out_).find('\n') != std::string::npos; }))
            << "the HTTP server did not start";
        port_ = std::atoi(read_file(out_).c_str());
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    fs::path out_;
    ChildProcess child_;
    int port_ = 0;
};

// A loopback port where nothing listens: bound, never listening, so a
// connection is refused for as long as this object lives.
class RefusingPort {
public:
    RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() { close(fd_); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_;
    int port_ = 0;
};

// The loopback server is reached directly, whatever proxy the machine has.
inline void without_proxy()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        unsetenv(name);
}

}  // namespace update_test
