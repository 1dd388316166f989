#include "base/read_whole.hpp"

#include <cerrno>
#include <expected>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "base/fd_io.hpp"
#include "base/unique_fd.hpp"
#include "expected_matchers.hpp"

namespace tavrelle {
namespace {

using testing::IsErrorWith;
using testing::IsOkAnd;

// What read_all makes of `bytes` written into a pipe by another thread and then closed: a
// stream with no size to go by, arriving in pieces.
std::expected<std::string, int> read_through_pipe(const std::string& bytes, std::size_t limit)
{
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe(ends), 0);
    UniqueFd reader(ends[0]);
    std::thread writer([&bytes, fd = UniqueFd(ends[1])] {
        // The reader stops early on too much; the write then fails instead of ending the test.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        static_cast<void>(write_all(fd.get(), bytes));
    });
    auto read = read_all(reader.get(), limit);
    reader = UniqueFd();
    writer.join();
    return read;
}

TEST(ReadAll, TakesAStreamUpToItsLimitAndRefusesOneByteMore)
{
    // The sizes straddle the first read's 64 KiB, the pipe's own buffer and the limit.
    constexpr std::size_t limit = 300'000;
    struct Case {
        std::size_t size;
        bool fits;
    };
    const Case cases[] = {{0, true},         {1, true},     {65'536, true},     {65'537, true},
                          {limit - 1, true}, {limit, true}, {limit + 1, false}, {4 * limit, false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.size);
        std::string bytes(row.size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 7);
        }
        const auto read = read_through_pipe(bytes, limit);
        if (row.fits) {
            EXPECT_THAT(read, IsOkAnd(bytes));
        } else {
            EXPECT_THAT(read, IsErrorWith(EFBIG));
        }
    }
}

TEST(ReadAll, ReportsTheReadError)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    const UniqueFd reader(ends[0]);
    const UniqueFd writer(ends[1]);
    EXPECT_THAT(read_all(writer.get(), 16), IsErrorWith(EBADF));
}

} // namespace
} // namespace tavrelle
