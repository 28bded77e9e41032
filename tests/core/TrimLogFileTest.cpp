// Trimming "log.txt" at start-up: a longer log keeps exactly its last 100000 bytes, a log
// at the limit is untouched, and nothing is lost or left behind when the tail cannot be
// written.
#include "core/TrimLogFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Bytes that differ from position to position, so that a wrong cut shows.
std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return text;
}

} // namespace

TEST(TrimLogFileTest, KeepsTheLastBytesOfALongLogOnly)
{
    struct Case {
        const char* name;
        size_t size;
    };
    const Case cases[] = {
        {"empty", 0}, {"short", 1234}, {"exactly at the limit", 100000}, {"one byte over", 100001}, {"long", 350017},
    };
    for (const Case& c : cases) {
        TempDataRoot root;
        const std::string original = Pattern(c.size);
        root.Write("log.txt", original);
        EXPECT_EQ(TrimLogFile("log.txt"), (root.Path() / "log.txt").string()) << c.name;
        const std::string expected = c.size > LogTrimLimit ? original.substr(c.size - LogTrimLimit) : original;
        EXPECT_EQ(root.Read("log.txt"), expected) << c.name;
        EXPECT_FALSE(fs::exists(root.Path() / "log.tmp")) << c.name;
    }
}

TEST(TrimLogFileTest, AMissingLogGivesItsPath)
{
    TempDataRoot root;
    EXPECT_EQ(TrimLogFile("log.txt"), (root.Path() / "log.txt").string());
    EXPECT_FALSE(fs::exists(root.Path() / "log.txt"));
    EXPECT_FALSE(fs::exists(root.Path() / "log.tmp"));
}

TEST(TrimLogFileTest, ALogWhoseTailCannotBeWrittenStaysWhole)
{
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder; this needs an ordinary user";
    TempDataRoot root;
    const std::string original = Pattern(150000);
    root.Write("log.txt", original);
    chmod(root.Path().c_str(), 0555);
    TrimLogFile("log.txt");
    chmod(root.Path().c_str(), 0755);
    EXPECT_EQ(root.Read("log.txt"), original);
    EXPECT_FALSE(fs::exists(root.Path() / "log.tmp"));
}
