/*
 * Opens documents through a fake desktop, whose opener records the arguments it was started with,
 * so no real viewer is needed. The tests check that the path arrives absolute and as a single
 * argument, and that each obstacle gives its own result without the opener being started.
 */
#include "platform/DefaultApplication.h"

#include "FakeDesktop.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(DefaultApplicationTest, HandsTheAbsolutePathToTheOpenerAsOneArgument)
{
    TempDir docs;
    // The spaces, semicolon, $(x) and backquotes would be split or expanded by a shell; they must
    // arrive unchanged.
    const auto manual = docs.Write("Manual ;rm -rf $(x) `y`.pdf", "%PDF-1.4\n");
    FakeDesktop desktop;

    EXPECT_EQ(OpenWithDefaultApplication(manual.string()), OpenFileResult::Opened);
    ASSERT_TRUE(desktop.Opener().WaitForRun());
    EXPECT_EQ(desktop.Opener().Arguments(), std::vector<std::string>{manual.string()});
}

TEST(DefaultApplicationTest, RelativeNameCannotPassForAnOption)
{
    TempDir docs;
    // Passed on as it stands, this name would look like an option to the opener; the absolute path
    // starts with a slash instead.
    const auto manual = docs.Write("--help.pdf", "%PDF-1.4\n");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(docs.Path());
    FakeDesktop desktop;

    const OpenFileResult result = OpenWithDefaultApplication("--help.pdf");
    // The working directory belongs to the whole process, so it is restored before the first
    // ASSERT can leave the test.
    std::filesystem::current_path(cwd);

    EXPECT_EQ(result, OpenFileResult::Opened);
    ASSERT_TRUE(desktop.Opener().WaitForRun());
    EXPECT_EQ(desktop.Opener().Arguments(), std::vector<std::string>{manual.string()});
}

TEST(DefaultApplicationTest, ClassifiesWhatKeepsAFileFromOpening)
{
    TempDir docs;
    const auto manual = docs.Write("manual.pdf", "%PDF-1.4\n");
    struct Case {
        const char* what;
        std::string path;
        // The next three fields set up the fake desktop: whether an opener exists, which program
        // is registered, and whether there is a type database.
        bool opener;
        const char* program;
        bool database;
        OpenFileResult result;
    };
    const Case cases[] = {
        {"missing file", (docs.Path() / "missing.pdf").string(), true, "viewer.desktop", true,
         OpenFileResult::NotFound},
        {"folder", docs.Path().string(), true, "viewer.desktop", true, OpenFileResult::NotFound},
        {"empty path", "", true, "viewer.desktop", true, OpenFileResult::NotFound},
        {"no program for PDF", manual.string(), true, "", true, OpenFileResult::NoApplication},
        {"no opener", manual.string(), false, "viewer.desktop", true, OpenFileResult::NoApplication},
        {"no type database: the opener decides", manual.string(), true, "", false,
         OpenFileResult::Opened},
    };
    for (const auto& c : cases) {
        // A new desktop for each case keeps a run recorded in one from counting in the next.
        FakeDesktop desktop(c.opener, c.program, c.database);
        int error = -1;
        EXPECT_EQ(OpenWithDefaultApplication(c.path, &error), c.result) << c.what;
        if (c.result == OpenFileResult::NotFound) {
            EXPECT_NE(error, 0) << c.what;
        }
        if (c.result == OpenFileResult::Opened) {
            // The opener runs as a process of its own, so its record has to be waited for.
            EXPECT_TRUE(desktop.Opener().WaitForRun()) << c.what;
        } else {
            EXPECT_FALSE(desktop.Opener().WasRun()) << c.what;
        }
    }
}
