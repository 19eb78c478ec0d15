/*
 * Checks reads and writes on descriptors that are bounded by a deadline and, for reads, by a run
 * flag another thread may clear. The tests drive both ends of a pipe, with a second thread where
 * one side has to wait for the other. A result carries an error number and the count of bytes
 * moved, and the two are checked together because a failed write may still have moved some bytes.
 */
#include "files/fd_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A pipe whose ends are closed with the test; either may be closed early.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    explicit Pipe(bool non_blocking)
    {
        int fds[2];
        // With O_NONBLOCK a full or empty pipe gives EAGAIN at once, so the waiting is left to the
        // functions under test rather than to the kernel's read or write.
        EXPECT_EQ(pipe2(fds, O_CLOEXEC | (non_blocking ? O_NONBLOCK : 0)), 0);
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe()
    {
        close_read();
        close_write();
    }
    void close_read()
    {
        if (read_end >= 0) close(read_end);
        // The -1 marks the end as closed, so the destructor does not close the same number again;
        // by then it could belong to another descriptor.
        read_end = -1;
    }
    void close_write()
    {
        if (write_end >= 0) close(write_end);
        write_end = -1;
    }
    // The pipe's capacity, so that a write of more must wait for a reader.
    std::size_t capacity() const { return static_cast<std::size_t>(fcntl(write_end, F_GETPIPE_SZ)); }
};

TEST(WriteAll, AWriteLargerThanThePipeWaitsForTheReaderAndMovesEveryByte)
{
    Pipe p(true);
    // Three capacities cannot fit at once, so the writer has to wait for the reader several times,
    // and the odd 17 bytes leave a last piece that is no full pipe.
    const std::string sent(p.capacity() * 3 + 17, 'x');
    std::string got;
    std::thread reader([&] {
        char chunk[4096];
        for (;;) {
            IoResult r = read_some(p.read_end, chunk, sizeof chunk, deadline_in(10s));
            if (!r.ok()) break;
            got.append(chunk, r.count);
            // The write end stays open until the test ends, so no end of file comes; the reader
            // has to stop by counting.
            if (got.size() == sent.size()) break;
        }
    });
    IoResult w = write_all(p.write_end, sent.data(), sent.size(), deadline_in(10s));
    // The join comes before `got` is read, since the reader thread appends to it until then.
    reader.join();
    EXPECT_TRUE(w.ok()) << io_reason(w.error);
    EXPECT_EQ(w.count, sent.size());
    EXPECT_EQ(got, sent);
}

TEST(WriteAll, EndsAtTheDeadlineWithWhatWentAndSaysSo)
{
    Pipe p(true);
    // Nobody reads, so exactly the capacity goes in and the last 100 bytes wait until the
    // deadline. The count then tells the caller how far the write came.
    const std::string sent(p.capacity() + 100, 'y');
    IoResult w = write_all(p.write_end, sent.data(), sent.size(), deadline_in(50ms));
    EXPECT_EQ(w.error, ETIMEDOUT);
    EXPECT_EQ(w.count, p.capacity());
}

TEST(WriteAll, AClosedReaderGivesTheSystemsReason)
{
    Pipe p(true);
    p.close_read();
    // By default SIGPIPE would end the whole test process at the write. Ignored, it leaves the
    // write to fail with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    const char byte = 'z';
    IoResult w = write_all(p.write_end, &byte, 1, deadline_in(1s));
    EXPECT_EQ(w.error, EPIPE);
    EXPECT_EQ(w.count, 0u);
}

TEST(ReadSome, TheEndsOfAWait)
{
    struct Case {
        const char* name;
        bool non_blocking;
        bool close_writer;
        bool cleared_flag;
        int error;
    };
    const Case cases[] = {
        {"silence until the deadline", true, false, false, ETIMEDOUT},
        {"a writer that went away", true, true, false, EPIPE},
        {"a writer that went away, blocking descriptor", false, true, false, EPIPE},
        {"the run flag cleared", true, false, true, ECANCELED},
    };
    for (const Case& c : cases) {
        Pipe p(c.non_blocking);
        if (c.close_writer) p.close_write();
        std::atomic<int> running{c.cleared_flag ? 0 : 1};
        char byte = 0;
        // The cleared flag gets the long deadline, so ECANCELED has to come from the flag and not
        // from a wait that ran out anyway. The silent pipe gets 30 ms to keep the test short.
        IoResult r = read_some(p.read_end, &byte, 1, deadline_in(c.cleared_flag ? 10s : 30ms), &running);
        EXPECT_EQ(r.error, c.error) << c.name << ": " << io_reason(r.error);
        EXPECT_EQ(r.count, 0u) << c.name;
    }
}

TEST(ReadSome, ReturnsWhatHasArrivedAsSoonAsTheFirstByteIsThere)
{
    Pipe p(true);
    std::atomic<int> running{1};
    std::thread writer([&] {
        std::this_thread::sleep_for(20ms);
        ASSERT_EQ(write(p.write_end, "abc", 3), 3);
    });
    char got[16] = {};
    // The buffer has room for 16 bytes but three arrive; the read must return with those and not
    // wait to fill it.
    IoResult r = read_some(p.read_end, got, sizeof got, deadline_in(10s), &running);
    writer.join();
    ASSERT_TRUE(r.ok()) << io_reason(r.error);
    EXPECT_EQ(std::string(got, r.count), "abc");
}

TEST(ReadSome, AFlagClearedDuringTheWaitEndsIt)
{
    Pipe p(true);
    std::atomic<int> running{1};
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        running.store(0);
    });
    char byte = 0;
    // The pipe stays empty and its writer open, and there is no deadline, so the flag is the one
    // thing that can end this wait.
    IoResult r = read_some(p.read_end, &byte, 1, no_deadline, &running);
    stopper.join();
    EXPECT_EQ(r.error, ECANCELED);
}

TEST(IoReason, NamesTheErrorsOfItsOwnInPlainWords)
{
    EXPECT_STREQ(io_reason(ETIMEDOUT), "no progress before the deadline");
    EXPECT_STREQ(io_reason(ECANCELED), "stopped");
    EXPECT_STREQ(io_reason(EPIPE), "the other end hung up");
    EXPECT_STREQ(io_reason(EIO), "Input/output error");
}

}  // namespace
