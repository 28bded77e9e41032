/*
 * Checks where the program finds its folders and how it tests, creates and uses them. The places
 * follow from environment variables, which the tests set through ScopedEnv, and from the macro and
 * icon folders stored in the process. The fixtures supply a data root, either a real temporary one
 * for tests that touch files or a made-up path for tests that only compute paths. Because the
 * variables, the stored folders and the working folder are shared by the whole process, each test
 * has to leave them as it found them.
 */
#include "core/Folders.h"

#include "FakeDesktop.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// A fresh data root and temporary folder, and the stored folders at their defaults.
class FoldersTest : public testing::Test {
protected:
    // Storing an empty folder brings back the default. It is done before and after each test, so
    // neither a value left by other code nor one set here reaches the next test.
    void SetUp() override
    {
        SetMacroDir("");
        SetIconDir("");
    }
    void TearDown() override
    {
        SetMacroDir("");
        SetIconDir("");
    }

    TempDataRoot root;
    TempDir temp;
    // Built from temp, so it must stay declared after it; members are constructed in the order of
    // declaration.
    ScopedEnv tmpdir{"TMPDIR", temp.Path().string()};
};

// The parameter folder at a fixed, made-up place (path operations need no real folder).
class FixedRootTest : public FoldersTest {
protected:
    // Constructed after the base's root, so this value is the one in force during the test.
    ScopedEnv data{"CORVANTO_DATA", "/data/App"};
};

// Looks for the probe file that TestFolderAccess writes, to show that none was left behind. With
// the error_code overload a folder that cannot be examined counts as having none instead of
// throwing.
bool AnyTestFileIn(const std::vector<std::string>& folders)
{
    std::error_code ec;
    for (const auto& folder : folders)
        if (fs::exists(fs::path(folder) / "Testfile.tst", ec)) return true;
    return false;
}

} // namespace

TEST_F(FoldersTest, DataRootFollowsEnvironment)
{
    struct Case {
        std::optional<std::string> data;
        std::optional<std::string> xdg;
        std::string root;
    };
    const std::string cwd = fs::current_path().string();
    // The rows give the order of choice: CORVANTO_DATA, then XDG_DATA_HOME, then .local/share
    // under HOME. The first is the root itself, while the other two get corvanto2 added. A
    // relative value is resolved against the working folder, and a trailing separator is dropped.
    const Case cases[] = {
        {"/srv/corvanto/", "/x/share", "/srv/corvanto"},
        {"rel/data", std::nullopt, cwd + "/rel/data"},
        {std::nullopt, "/x/share", "/x/share/corvanto2"},
        {"", "/x/share", "/x/share/corvanto2"},
        {std::nullopt, std::nullopt, "/home/op/.local/share/corvanto2"},
    };
    ScopedEnv home("HOME", "/home/op");
    for (const auto& c : cases) {
        ScopedEnv data("CORVANTO_DATA", c.data);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(GetParameterDir(), c.root) << c.data.value_or("(unset)");
        EXPECT_EQ(GetUserDataDir(), c.root);
    }
}

TEST_F(FixedRootTest, FoldersHaveTheirSeparatorsWhereCallersExpectThem)
{
    ScopedEnv resources("CORVANTO_RESOURCES", "/opt/app/share//");
    struct Case {
        std::string (*folder)();
        const char* path;
    };
    // Folders listed with a trailing separator can have a file name appended directly; for the
    // others the caller must add one. The doubled slash at the end of the variable above must not
    // reach the results.
    const Case cases[] = {
        {GetParameterDir, "/data/App"},
        {GetDefaultsDir, "/data/App/defaults/"},
        {GetBackupDir, "/data/App/backup/"},
        {GetHelpDir, "/data/App/Help/"},
        {GetResourcesDir, "/opt/app/share"},
        {GetLangDir, "/opt/app/share/lang"},
        {GetToolsDir, "/opt/app/share/tools"},
        {GetStlDir, "/opt/app/share/stl"},
        {GetImageFile, "/opt/app/share/images/"},
        {GetUpdateFile, "/opt/app/share/update/"},
        {GetMacroDir, "/data/App/macros"},
        {GetIconDir, "/data/App/icons"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.folder(), c.path);
    EXPECT_EQ(GetResourceSubDir(""), "/opt/app/share");
    EXPECT_EQ(GetResourceSubDir("models"), "/opt/app/share/models");
}

TEST_F(FoldersTest, ResourcesAreFoundFromTheProgramsPlace)
{
    TempDir tree;
    // The presence of this folder decides the first case below. The Prog tree is never created, so
    // its answer shows that the second form is worked out from the path alone.
    fs::create_directories(tree.Path() / "usr/share/corvanto2");
    fs::create_directories(tree.Path() / "usr/bin");
    const std::string t = tree.Path().string();

    // Installed under a prefix: <prefix>/share/corvanto2.
    EXPECT_EQ(ResourcesDirForExecutable(t + "/usr/bin/corvanto2"), t + "/usr/share/corvanto2");
    // Self-contained: the folder above the program's folder.
    EXPECT_EQ(ResourcesDirForExecutable(t + "/Prog/App/bin/corvanto2"), t + "/Prog/App");
    // The root folder has none above it, so the result stays at the root.
    EXPECT_EQ(ResourcesDirForExecutable("/corvanto2"), "/");

    // This test program runs from the build tree: the build tree's resources, which the
    // build makes from the source tree's.
    ScopedEnv resources("CORVANTO_RESOURCES", std::nullopt);
    const fs::path fromBuildTree = GetResourcesDir();
    EXPECT_EQ(fromBuildTree.filename(), "resources");
    // CMake writes this file at the top of a build tree, so it identifies the folder above as one.
    EXPECT_TRUE(fs::exists(fromBuildTree.parent_path() / "CMakeCache.txt")) << fromBuildTree;
}

TEST_F(FoldersTest, ProgramFolderHoldsTheRunningProgram)
{
    // Holds while the test binary is named core_tests, and shows that the folder comes without a
    // trailing separator.
    EXPECT_EQ(GetProgramDir() + "/core_tests", GetExecutablePath());
}

TEST_F(FoldersTest, TempFolderComesWithoutTrailingSeparator)
{
    {
        ScopedEnv slash("TMPDIR", temp.Path().string() + "/");
        EXPECT_EQ(GetTempDir(), temp.Path().string());
    }
    ScopedEnv unset("TMPDIR", std::nullopt);
    EXPECT_EQ(GetTempDir(), "/tmp");
}

TEST_F(FixedRootTest, StoredFormIsRelativeOnlyNearTheParameterFolder)
{
    // Paths are normalised first, then kept relative if at most two folder steps, ".." included,
    // precede the last name. So a/b/macros stays relative and a/b/c/macros becomes absolute, while
    // ../../macros is still short enough. /data/App itself gives "../App", the way to its parent
    // plus its name; with a trailing slash it gives ".". Input that is already relative is
    // returned as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/App/macros", "macros"},
        {"/data/App/sub/macros", "sub/macros"},
        {"/data/Other/macros", "../Other/macros"},
        {"/data/App/./x/../macros", "macros"},
        {"/data/App/macros/", "macros/"},
        {"/data/App/a/b/macros", "a/b/macros"},
        {"/data/App/a/b/c/macros", "/data/App/a/b/c/macros"}, // three folder steps
        {"/Temp/x/macros", "/Temp/x/macros"},             // "..", "..", Temp, x
        {"/macros", "../../macros"},
        {"/data/App", "../App"},
        {"/data/App/", "."},
        {"macros", "macros"},
        {"../rel/path", "../rel/path"},
    };
    for (const auto& [path, stored] : cases) EXPECT_EQ(MakeConfigRelativePath(path), stored) << path;
}

TEST_F(FixedRootTest, StoredFormsResolveInsideTheParameterFolder)
{
    ScopedEnv home("HOME", "/home/op");
    // The way back from the stored forms: relative ones start at the parameter folder, "~" stands
    // for HOME and absolute ones pass. A trailing separator survives.
    const std::pair<const char*, const char*> cases[] = {
        {"macros", "/data/App/macros"},
        {"../Other/macros", "/data/Other/macros"},
        {"sub/../macros", "/data/App/macros"},
        {"macros/", "/data/App/macros/"},
        {".", "/data/App"},
        {"~/macros", "/home/op/macros"},
        {"/abs/macros", "/abs/macros"},
    };
    for (const auto& [stored, path] : cases) EXPECT_EQ(ResolveConfigPath(stored), path) << stored;
}

TEST_F(FixedRootTest, MacroAndIconFoldersKeepTheirStoredForm)
{
    EXPECT_EQ(GetStoredMacroDir(), "macros");
    EXPECT_EQ(GetStoredIconDir(), "icons");

    SetMacroDir("/data/App/sub/macros");
    EXPECT_EQ(GetStoredMacroDir(), "sub/macros");
    EXPECT_EQ(GetMacroDir(), "/data/App/sub/macros");

    // Too many steps away from /data/App, so it is stored as an absolute path. The macro folder
    // set before must not change with it.
    SetIconDir("/mnt/usb/machine/icons");
    EXPECT_EQ(GetStoredIconDir(), "/mnt/usb/machine/icons");
    EXPECT_EQ(GetIconDir(), "/mnt/usb/machine/icons");
    EXPECT_EQ(GetMacroDir(), "/data/App/sub/macros");

    // The stored relative form follows the parameter folder when it moves.
    {
        ScopedEnv moved("CORVANTO_DATA", "/new/App");
        EXPECT_EQ(GetMacroDir(), "/new/App/sub/macros");
    }

    SetMacroDir("");
    EXPECT_EQ(GetStoredMacroDir(), "macros");
}

TEST_F(FoldersTest, FolderAccessNeedsCreateWriteReadAndDelete)
{
    const fs::path dir = root.Path() / "check";
    fs::create_directories(dir);
    EXPECT_TRUE(TestFolderAccess(dir.string()));
    EXPECT_TRUE(TestFolderAccess(dir.string() + "/"));
    // The probe file must be gone after a successful check.
    EXPECT_TRUE(fs::is_empty(dir));

    // A test file left over with other text is overwritten and removed.
    root.Write("check/Testfile.tst", "old\n");
    EXPECT_TRUE(TestFolderAccess(dir.string()));
    EXPECT_TRUE(fs::is_empty(dir));

    // A missing folder is a failure; the check does not create it.
    EXPECT_FALSE(TestFolderAccess((root.Path() / "missing").string()));
    EXPECT_FALSE(TestFolderAccess(root.Write("plain", "x").string()));
    EXPECT_FALSE(TestFolderAccess(""));
}

// The probe file's name is taken by a link to another file here. Opening it for writing in the
// usual way would follow the link and overwrite that file, so the check must fail and the target's
// text is compared as well.
TEST_F(FoldersTest, FolderAccessNeverWritesThroughAPlantedLink)
{
    const fs::path victim = root.Write("victim.txt", "precious\n");
    const fs::path shared = root.Path() / "shared";
    fs::create_directories(shared);
    fs::create_symlink(victim, shared / "Testfile.tst");

    EXPECT_FALSE(TestFolderAccess(shared.string()));
    EXPECT_EQ(root.Read("victim.txt"), "precious\n");
}

TEST_F(FoldersTest, FolderCheckAppendsOneLinePerFailingFolder)
{
    // The data root starts without these two folders, and the check would report them as missing.
    fs::create_directories(GetMacroDir());
    fs::create_directories(GetBackupDir());
    const std::vector<std::string> folders = {GetParameterDir(), GetMacroDir(), GetUserDataDir(),
                                              GetBackupDir(), GetTempDir()};
    // Text already in the string must survive, since the check appends to it.
    std::string messages = "earlier\n";
    EXPECT_TRUE(CheckFolderAccess(messages));
    EXPECT_EQ(messages, "earlier\n");
    EXPECT_FALSE(AnyTestFileIn(folders));

    // A backup "folder" that is a file (write protection does not hold for root).
    fs::remove(GetBackupDir());
    root.Write("backup", "not a folder");
    EXPECT_FALSE(CheckFolderAccess(messages));
    const std::string backup = (root.Path() / "backup").string();
    EXPECT_EQ(messages, "earlier\nBackup Folder has no access rights.\n    " + backup + ": Not a directory\n");

    messages.clear();
    // Works because the folder is empty. Now two folders fail, and the macro folder must be
    // reported before the backup folder.
    fs::remove(GetMacroDir());
    EXPECT_FALSE(CheckFolderAccess(messages));
    EXPECT_EQ(messages, "Macrco File Folder has no access rights.\n    " + (root.Path() / "macros").string() +
                            ": No such file or directory\n"
                            "Backup Folder has no access rights.\n    " + backup + ": Not a directory\n");
}

TEST_F(FoldersTest, TheProgramsOwnFoldersAreMadeWhenMissing)
{
    EXPECT_TRUE(MakeDataFolders().empty());
    for (const std::string& folder : {GetMacroDir(), GetIconDir(), GetBackupDir(), GetDefaultsDir()})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    std::string messages;
    EXPECT_TRUE(CheckFolderAccess(messages)) << messages;

    // A folder that cannot be made says which and why.
    fs::remove(GetBackupDir());
    root.Write("backup", "a file in the way");
    const std::vector<std::string> problems = MakeDataFolders();
    // The other folders exist from the first call and are no problem, so the blocked one is the
    // single entry.
    ASSERT_EQ(problems.size(), 1u);
    // rfind from position 0 tests for a prefix; the reason that follows the path is left open.
    EXPECT_EQ(problems[0].rfind((root.Path() / "backup").string() + ": ", 0), 0u) << problems[0];
}

TEST_F(FoldersTest, ManualOpensOrSaysWhyNot)
{
    const std::string manual = root.Write("Help/Manual English.pdf", "%PDF-1.4\n").string();
    const std::string missing = (root.Path() / "Help/Handbuch.pdf").string();
    std::string message;
    {
        FakeDesktop desktop;
        EXPECT_TRUE(TryOpenManual(manual, message));
        // The opener runs as a program of its own, so its arguments can be read only once it has
        // run.
        ASSERT_TRUE(desktop.Opener().WaitForRun());
        EXPECT_EQ(desktop.Opener().Arguments(), std::vector<std::string>{manual});

        // A reader is available here, so the message must be about the file. In the block below
        // the file exists and the reader is missing.
        EXPECT_FALSE(TryOpenManual(missing, message));
        EXPECT_EQ(message, "The manual could not be found or is damaged.\nPlease try to reinstall. (" +
                               missing + ")");
    }
    {
        FakeDesktop noReader(true, "");
        EXPECT_FALSE(TryOpenManual(manual, message));
        EXPECT_EQ(message, "There is no PDF-Reader installed on this computer.");
        EXPECT_FALSE(noReader.Opener().WasRun());
    }
}

TEST_F(FoldersTest, AManualIsTheOperatorsOwnElseTheShippedOne)
{
    TempDir resources;
    ScopedEnv shippedHere("CORVANTO_RESOURCES", resources.Path().string());
    const std::string shipped = resources.Write("Help/Guide.pdf", "%PDF-1.4\n").string();
    const std::string own = (root.Path() / "Help/Guide.pdf").string();
    // Order matters: the operator's own copy is written after this check, and from then on it
    // hides the shipped one.
    EXPECT_EQ(FindManual("Guide.pdf"), shipped) << "only the shipped one";
    root.Write("Help/Guide.pdf", "%PDF-1.4\n");
    EXPECT_EQ(FindManual("Guide.pdf"), own) << "the operator's own first";
    EXPECT_EQ(FindManual("None.pdf"), (root.Path() / "Help/None.pdf").string()) << "neither: the own place";
}

TEST_F(FoldersTest, ShortcutLandsOnTheUsersDesktop)
{
    TempDir home;
    home.Write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    ScopedEnv homeEnv("HOME", home.Path().string());
    // Unset, so that the desktop's name is read from .config under the HOME set above.
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);

    EXPECT_TRUE(CreateDesktopShortcut("Mill \"2\"", "/opt/corvanto2/bin/corvanto2", "Mill 2 set",
                                      "/opt/corvanto2/bin", {"/data/sets/Mill 2.txt"}));
    const std::string text = home.Read("Schreibtisch/Mill \"2\".desktop");
    // Program and argument are each quoted because of possible blanks. The line breaks around the
    // text make the search match a whole line.
    EXPECT_NE(text.find("\nExec=\"/opt/corvanto2/bin/corvanto2\" \"/data/sets/Mill 2.txt\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nComment=Mill 2 set\n"), std::string::npos);
    EXPECT_NE(text.find("\nPath=/opt/corvanto2/bin\n"), std::string::npos);

    // A desktop that cannot take the file.
    fs::remove_all(home.Path() / "Schreibtisch");
    home.Write("Schreibtisch", "a file");
    EXPECT_FALSE(CreateDesktopShortcut("Mill", "/bin/x", "", "", {}));
}

TEST_F(FoldersTest, RelativeFolderVariablesAreMadeAbsoluteOnce)
{
    const fs::path start = fs::current_path();
    TempDir elsewhere;
    ScopedEnv data{"CORVANTO_DATA", "rel/data"};
    ScopedEnv resources{"CORVANTO_RESOURCES", "/opt/res"};
    MakeFolderVariablesAbsolute();
    EXPECT_EQ(std::string(std::getenv("CORVANTO_DATA")), (start / "rel/data").string());
    EXPECT_EQ(std::string(std::getenv("CORVANTO_RESOURCES")), "/opt/res");
    // A later change of the working folder leaves the folders where they were.
    fs::current_path(elsewhere.Path());
    EXPECT_EQ(GetUserDataDir(), (start / "rel/data").string());
    // The working folder belongs to the whole process, so it is put back for later tests, and
    // before the temporary folder is removed.
    fs::current_path(start);
}
