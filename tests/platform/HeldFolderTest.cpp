// A folder held by its descriptor: told by what it is, not by its path's text, and a file
// opened in it by one name that is never a link.
#include "platform/HeldFolder.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Each FileIdentity here is taken from a path and then compared with a folder held open, so the
// two ways to an identity must agree. LiesIn has to hold for the folder itself and for its
// ancestors, but not downwards or sideways.
TEST(HeldFolderTest, AFolderIsToldByWhatItIsAndWhereItLies)
{
    TempDir dir;
    fs::create_directories(dir.Path() / "a/b/c");
    fs::create_directory(dir.Path() / "other");
    // The link sits directly in the temporary folder, beside a, so by its text it lies outside a.
    // Only a walk up from the folder it leads to finds a.
    fs::create_directory_symlink(dir.Path() / "a/b/c", dir.Path() / "link");
    const FileIdentity a = FileIdentity::OfPath((dir.Path() / "a").string());
    const FileIdentity c = FileIdentity::OfPath((dir.Path() / "a/b/c").string());

    const HeldFolder deep((dir.Path() / "a/b/c").string());
    ASSERT_TRUE(deep.IsOpen());
    EXPECT_TRUE(deep.Identity() == c);
    EXPECT_TRUE(deep.LiesIn(c)) << "a folder lies in itself";
    EXPECT_TRUE(deep.LiesIn(a));
    const HeldFolder linked((dir.Path() / "link").string());
    EXPECT_TRUE(linked.Identity() == c) << "a link is the folder it leads to";
    EXPECT_TRUE(linked.LiesIn(a));
    EXPECT_FALSE(HeldFolder((dir.Path() / "a").string()).LiesIn(c));
    EXPECT_FALSE(HeldFolder((dir.Path() / "other").string()).LiesIn(a));
    // The identity of a path that does not exist must match no ancestor, or a failed lookup would
    // count as lying inside.
    EXPECT_FALSE(deep.LiesIn(FileIdentity::OfPath((dir.Path() / "missing").string())));

    const HeldFolder missing((dir.Path() / "missing").string());
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Error(), ENOENT);
    const std::string file = dir.Write("plain.txt", "x").string();
    EXPECT_FALSE(HeldFolder(file).IsOpen()) << "a file is no folder";
}

TEST(HeldFolderTest, AnEntryIsOneNameAndNeverALink)
{
    TempDir dir;
    dir.Write("sub/inner.txt", "inner");
    const std::string target = dir.Write("target.txt", "kept").string();
    // One link leads to a real file and one to nothing, because following them does different
    // harm: O_TRUNC would empty target.txt and O_CREAT would create nowhere.txt. The checks after
    // the loop look for both.
    fs::create_symlink(target, dir.Path() / "link.txt");
    fs::create_symlink(dir.Path() / "nowhere.txt", dir.Path() / "dangling.txt");
    const HeldFolder folder(dir.Path().string());
    ASSERT_TRUE(folder.IsOpen());

    struct stat s {};
    ASSERT_TRUE(folder.StatEntry("link.txt", s));
    // A stat that followed the link would report the regular file target.txt here.
    EXPECT_TRUE(S_ISLNK(s.st_mode));
    EXPECT_FALSE(folder.StatEntry("none.txt", s));
    EXPECT_EQ(errno, ENOENT);

    for (const char* link : {"link.txt", "dangling.txt"}) {
        EXPECT_EQ(folder.OpenEntry(link, O_WRONLY | O_CREAT | O_TRUNC, 0644), -1) << link;
        EXPECT_EQ(errno, ELOOP) << link;
    }
    EXPECT_EQ(dir.Read("target.txt"), "kept");
    EXPECT_FALSE(fs::exists(dir.Path() / "nowhere.txt"));
    // sub/inner.txt exists and could be opened, so its EINVAL has to come from the name itself, as
    // it does for the dots, the empty name and the absolute path.
    for (const char* name : {"sub/inner.txt", "..", ".", "", "/etc/hostname"}) {
        EXPECT_EQ(folder.OpenEntry(name, O_RDONLY), -1) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }

    const int fd = folder.OpenEntry("new.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "y", 1), 1);
    close(fd);
    EXPECT_EQ(dir.Read("new.txt"), "y");
}
