// Whether a file is held open for writing, asked of the kernel and found through the
// processes' open files, on real files of a temporary folder.
#include "platform/OpenForWriting.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

// Both ways of asking are put to the same open file and must give the same answer. The holder is
// the test's own process, so the search through the processes may not leave out the caller.
TEST(OpenForWritingTest, OnlyAWriterStillHoldingTheFileCounts)
{
    TempDir dir;
    const std::string path = dir.Write("part.nc", "G0 X1\n").string();
    const struct {
        const char* held;
        int flags; // -1: not open at all
        bool writing;
    } cases[] = {
        {"closed", -1, false},
        {"read only", O_RDONLY, false},
        {"write only", O_WRONLY, true},
        {"read and write", O_RDWR, true},
        {"appending", O_WRONLY | O_APPEND, true},
    };
    for (const auto& c : cases) {
        // O_RDONLY is 0 on Linux, so only a negative value can stand for "not open".
        const int fd = c.flags < 0 ? -1 : open(path.c_str(), c.flags);
        if (c.flags >= 0) {
            ASSERT_GE(fd, 0) << c.held;
        }
        EXPECT_EQ(IsOpenForWriting(path), c.writing) << c.held;
        EXPECT_EQ(IsOpenForWritingByProcesses(path), c.writing) << c.held;
        if (fd >= 0) close(fd);
    }
    EXPECT_FALSE(IsOpenForWriting(path)) << "let go again";
    // A file that does not exist has no writer: the answer is false, not an error.
    EXPECT_FALSE(IsOpenForWriting((dir.Path() / "missing.nc").string()));
    EXPECT_FALSE(IsOpenForWritingByProcesses((dir.Path() / "missing.nc").string()));
}

// An open descriptor belongs to the file, not to the name it was opened by. The writer opened
// .part.tmp, and asking about part.nc must still find it, as when a file is written under a
// temporary name and then renamed.
TEST(OpenForWritingTest, TheWriterOfAFileRenamedSinceStillHoldsIt)
{
    TempDir dir;
    const std::string temp = dir.Write(".part.tmp", "").string();
    const int fd = open(temp.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string path = (dir.Path() / "part.nc").string();
    ASSERT_EQ(rename(temp.c_str(), path.c_str()), 0);
    EXPECT_TRUE(IsOpenForWriting(path));
    EXPECT_TRUE(IsOpenForWritingByProcesses(path));
    close(fd);
    EXPECT_FALSE(IsOpenForWriting(path));
}
