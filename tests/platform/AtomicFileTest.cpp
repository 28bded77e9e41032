/*
 * Checks file replacement inside a folder that is named by an open descriptor, on real temporary
 * folders. WriteFileInFolder puts one file in place at once, while FileBatch takes several with
 * Add and touches the targets only in Commit. Both must replace a link rather than write through
 * it, report a reason on failure and leave no temporary file, which the tests prove by counting
 * the folder's entries.
 */
#include "platform/AtomicFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The folder of a TempDir opened for the *at calls.
class FolderFd {
public:
    // O_DIRECTORY makes the open fail on anything but a folder. The descriptor is owned here and
    // closed at the end of the scope; declared after its TempDir, it is closed before that object
    // goes.
    explicit FolderFd(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderFd() { ::close(fd_); }
    int Get() const { return fd_; }

private:
    int fd_;
};

// "folder" in the TempDir, holding "old.txt" ("old") and a link "M3.txt" to
// "outside/secret.txt" ("keep").
fs::path FolderWithALink(TempDir& dir)
{
    const fs::path outside = dir.Write("outside/secret.txt", "keep");
    fs::create_directories(dir.Path() / "folder");
    fs::create_symlink(outside, dir.Path() / "folder/M3.txt");
    dir.Write("folder/old.txt", "old");
    return dir.Path() / "folder";
}

size_t EntryCount(const fs::path& folder)
{
    // Counts links and subfolders as one entry each and does not descend, so a forgotten temporary
    // file raises the number.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

} // namespace

TEST(AtomicFileTest, AFileInAFolderReplacesALinkOfItsNameAndNotWhatItPointsTo)
{
    TempDir dir;
    const FolderFd folder(FolderWithALink(dir));

    std::string error;
    ASSERT_TRUE(WriteFileInFolder(folder.Get(), "M3.txt", "G0 X1\n", &error)) << error;
    ASSERT_TRUE(WriteFileInFolder(folder.Get(), "old.txt", "new", &error)) << error;
    EXPECT_EQ(dir.Read("outside/secret.txt"), "keep");
    // is_symlink looks at the entry itself, so this fails if the link survived, even with the
    // right bytes behind it.
    EXPECT_FALSE(fs::is_symlink(dir.Path() / "folder/M3.txt"));
    EXPECT_EQ(dir.Read("folder/M3.txt"), "G0 X1\n");
    EXPECT_EQ(dir.Read("folder/old.txt"), "new");
    EXPECT_EQ(EntryCount(dir.Path() / "folder"), 2u) << "no temporary file is left";
}

TEST(AtomicFileTest, AFailedReplaceSaysWhyAndLeavesTheFolderAsItWas)
{
    TempDir dir;
    fs::create_directories(dir.Path() / "folder/taken");
    // With a file inside, the folder cannot be taken for an empty one that might be removed.
    dir.Write("folder/taken/inside.txt", "x");
    const FolderFd folder(dir.Path() / "folder");

    std::string error;
    EXPECT_FALSE(WriteFileInFolder(folder.Get(), "taken", "bytes", &error)) << "a folder is not replaced";
    EXPECT_NE(error.find("taken"), std::string::npos) << error;
    EXPECT_EQ(EntryCount(dir.Path() / "folder"), 1u);
    // An invalid descriptor fails at an earlier step than the folder above, hence the different
    // reason.
    EXPECT_FALSE(WriteFileInFolder(-1, "any.txt", "bytes", &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

// A batch leaves every target as it was until Commit, then puts its files in place in the
// order they were added (a link of the name replaced, not followed); what cannot be put
// in place is named with its reason; a batch dropped uncommitted leaves nothing behind.
TEST(AtomicFileTest, ABatchPutsItsFilesInPlaceOnlyAtCommit)
{
    TempDir dir;
    const FolderFd folder(FolderWithALink(dir));
    fs::create_directories(dir.Path() / "folder/taken");
    {
        FileBatch batch;
        std::string error;
        ASSERT_TRUE(batch.Add(folder.Get(), "old.txt", "first", &error)) << error;
        ASSERT_TRUE(batch.Add(folder.Get(), "M3.txt", "G0 X1\n", &error)) << error;
        // Adding succeeds even though a folder has this name; the conflict shows only when Commit
        // tries to replace it.
        ASSERT_TRUE(batch.Add(folder.Get(), "taken", "bytes", &error)) << error;
        // The same target a second time: files go in place in the order added, so "second" ends up
        // on top of "first".
        ASSERT_TRUE(batch.Add(folder.Get(), "old.txt", "second", &error)) << error;
        ASSERT_TRUE(batch.Add(folder.Get(), "new.txt", "fresh", &error)) << error;
        EXPECT_EQ(dir.Read("folder/old.txt"), "old") << "nothing before Commit";
        EXPECT_FALSE(fs::exists(dir.Path() / "folder/new.txt"));

        const std::vector<FileBatch::Failure> failures = batch.Commit();
        ASSERT_EQ(failures.size(), 1u);
        // The index counts the Add calls from 0: old.txt 0, M3.txt 1, taken 2. The two files added
        // after it are still put in place.
        EXPECT_EQ(failures[0].index, 2u);
        EXPECT_NE(failures[0].reason.find("taken"), std::string::npos) << failures[0].reason;
        EXPECT_EQ(dir.Read("folder/old.txt"), "second");
        EXPECT_EQ(dir.Read("folder/new.txt"), "fresh");
        EXPECT_FALSE(fs::is_symlink(dir.Path() / "folder/M3.txt"));
        EXPECT_EQ(dir.Read("folder/M3.txt"), "G0 X1\n");
        EXPECT_EQ(dir.Read("outside/secret.txt"), "keep");
        EXPECT_TRUE(fs::is_directory(dir.Path() / "folder/taken"));
        // Commit empties the batch, so the same object can take new files; the one added next is
        // dropped when the scope ends.
        EXPECT_EQ(batch.Size(), 0u);

        ASSERT_TRUE(batch.Add(folder.Get(), "dropped.txt", "never", &error)) << error;
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "folder/dropped.txt"));
    // The four are old.txt, M3.txt, new.txt and the folder taken.
    EXPECT_EQ(EntryCount(dir.Path() / "folder"), 4u) << "no temporary file is left";
}
