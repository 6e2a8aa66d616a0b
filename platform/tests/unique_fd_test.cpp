// The descriptor and stream owners: one close per descriptor, whatever moves in between.
#include "platform/unique_fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Checks the owners from outside by asking the system whether a descriptor number is still open.
// Only EBADF counts as closed. Each number is probed right after its owner lets go, before another
// open could reuse it.
bool IsOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

TEST(UniqueFd, ClosesOnceThroughMovesResetsAndRelease)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int readEnd = fds[0];
    {
        platform::UniqueFd a(readEnd);
        platform::UniqueFd b(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), readEnd);
        platform::UniqueFd c;
        c = std::move(b);
        EXPECT_TRUE(IsOpen(readEnd));
        EXPECT_EQ(c.get(), readEnd);
    }
    EXPECT_FALSE(IsOpen(readEnd));

    platform::UniqueFd w(fds[1]);
    w.reset(fds[1]);  // the same descriptor again is not closed under itself
    EXPECT_TRUE(IsOpen(fds[1]));
    // After release the number has no owner, so the test hands it to a new one to be closed.
    const int raw = w.release();
    EXPECT_FALSE(w);
    EXPECT_TRUE(IsOpen(raw));
    platform::UniqueFd again(raw);
    again.reset();
    EXPECT_FALSE(IsOpen(raw));
}

TEST(UniqueFile, ClosesTheStream)
{
    std::FILE* raw = std::tmpfile();
    ASSERT_NE(raw, nullptr);
    // Taken while the stream is open, since the FILE pointer is unusable once the owner closes it.
    const int fd = ::fileno(raw);
    {
        platform::UniqueFile file(raw);
        EXPECT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));
}

}  // namespace
