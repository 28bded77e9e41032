/*
 * Checks how the home, data and desktop folders are derived from HOME, the XDG variables, the
 * account entry and user-dirs.dirs. Each test sets up its own environment and compares the
 * resulting path as text, so trailing slashes count.
 */
#include "platform/UserDirs.h"

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

TEST(UserDirsTest, DataHomeFollowsTheBaseDirectoryConvention)
{
    ScopedEnv home("HOME", "/home/op");
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/data/");
        EXPECT_EQ(UserDataHome(), "/srv/data");
    }
    {
        // The base directory convention allows absolute paths only; a relative one is treated like
        // an unset variable.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(UserDataHome(), "/home/op/.local/share");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(UserDataHome(), "/home/op/.local/share");
    }
}

TEST(UserDirsTest, HomeFallsBackToTheAccount)
{
    ScopedEnv home("HOME", std::nullopt);
    // The expected folder comes from the account database, so the test holds for whichever user
    // runs it.
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(UserHomeDir(), entry->pw_dir);
}

TEST(UserDirsTest, DesktopFolderComesFromUserDirsFile)
{
    struct Case {
        const char* file; // content of user-dirs.dirs; nullptr: no file
        const char* desktop;
    };
    // The third entry combines a comment, another key, blanks around the key and a trailing slash.
    // "$HOMEX/desk" is refused because $HOME counts only when a slash or the end of the value
    // follows.
    const Case cases[] = {
        {nullptr, "/home/op/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/home/op/Schreibtisch"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n  XDG_DESKTOP_DIR = \"/data/desk/\"\n",
         "/data/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", "/home/op/My \"Desk\""},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/op"},
        // Forms the convention does not allow are ignored.
        {"XDG_DESKTOP_DIR=\"relative/desk\"\n", "/home/op/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOMEX/desk\"\n", "/home/op/Desktop"},
        {"XDG_DESKTOP_DIR=\"/unterminated\n", "/home/op/Desktop"},
        {"#XDG_DESKTOP_DIR=\"/commented\"\n", "/home/op/Desktop"},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps one case's file from answering for the next, above all
        // where no file is expected.
        TempDir config;
        if (c.file) config.Write("user-dirs.dirs", c.file);
        ScopedEnv home("HOME", "/home/op");
        ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().string());
        EXPECT_EQ(UserDesktopDir(), c.desktop) << (c.file ? c.file : "(no file)");
    }
}

TEST(UserDirsTest, UserDirsFileIsReadFromDotConfigByDefault)
{
    TempDir home;
    home.Write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    ScopedEnv homeEnv("HOME", home.Path().string());
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(UserDesktopDir(), (home.Path() / "Bureau").string());
}
