// The rules behind the parameter export and import dialog, headless: the part boxes and
// "select all", the file check of both directions (which parts a package offers), the
// name of a desktop icon, and the icon's package and launcher.
#include "users/PackageIcon.h"
#include "users/PackagePartBoxes.h"

#include "platform/Process.h"

#include "PackageFixture.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using SelectAll = PackagePartBoxes::SelectAll;

// The box indices of the form, by caption.
size_t BoxOf(const std::string& caption)
{
    for (size_t i = 0; i < PackagePartBoxes::Count; ++i)
        if (caption == PackagePartBoxes::Boxes()[i].caption) return i;
    // ADD_FAILURE only records the failure, since the fatal gtest macros cannot be used in a
    // function that returns a value. The caller therefore carries on with box 0, and later
    // mismatches in the same test may only follow from this one.
    ADD_FAILURE() << "no box " << caption;
    return 0;
}

// The captions of the ticked boxes.
std::set<std::string> Ticked(const PackagePartBoxes& boxes)
{
    std::set<std::string> ticked;
    for (size_t i = 0; i < PackagePartBoxes::Count; ++i)
        if (boxes.IsTicked(i)) ticked.insert(PackagePartBoxes::Boxes()[i].caption);
    return ticked;
}

// Taken from the box table itself, so expectations built on it follow a box that is added or
// renamed.
std::set<std::string> AllCaptions()
{
    std::set<std::string> all;
    for (const auto& box : PackagePartBoxes::Boxes()) all.insert(box.caption);
    return all;
}

} // namespace

TEST(PackagePartBoxes, BuiltWithEveryBoxButPitchCompensationTicked)
{
    const PackagePartBoxes boxes;
    std::set<std::string> expected = AllCaptions();
    // erase does nothing when the caption is unknown, so renaming this box shows up as a mismatch
    // in the comparison below.
    expected.erase("Pitch compensation");
    EXPECT_EQ(Ticked(boxes), expected);
    for (size_t i = 0; i < PackagePartBoxes::Count; ++i) EXPECT_TRUE(boxes.IsEnabled(i));
    // The starting state is Ticked although one box is not; the states expected in the tests below
    // come after SetAvailableParts, SetTicked or OnSelectAll.
    EXPECT_EQ(boxes.GetSelectAll(), SelectAll::Ticked);
    EXPECT_EQ(boxes.GetSelectedParts(), AllParameterParts & ~PartPitchCompensation);
}

// The offered parts enable and tick their boxes and clear and disable the others;
// "select all" is ticked only when every box is.
TEST(PackagePartBoxes, OfferedPartsTickTheirBoxes)
{
    const struct {
        const char* what;
        // A bit mask of parts. It can differ from the selected mask below: offering PartIcons
        // alone selects PartMacros as well, and 0x0100 selects nothing.
        int offered;
        std::set<std::string> ticked;
        SelectAll selectAll;
        int selected;
    } cases[] = {
        {"tool list and offsets", PartToolList | PartOffsets, {"Tool list", "Offset positions"}, SelectAll::Undetermined,
         PartToolList | PartOffsets},
        {"every part with module addresses", AllParameterParts, AllCaptions(), SelectAll::Ticked, AllParameterParts},
        {"icons alone tick Macros, which carries both", PartIcons, {"Macros"}, SelectAll::Undetermined,
         PartMacros | PartIcons},
        {"every part but module addresses (an export in demo mode)", AllParameterParts & ~ModuleAddresses,
         [] {
             // A lambda called on the spot, because set::erase changes the set in place and
             // returns a count, not the reduced set.
             auto all = AllCaptions();
             all.erase("Module addresses");
             return all;
         }(),
         SelectAll::Undetermined, AllParameterParts & ~ModuleAddresses},
        {"no part", 0, {}, SelectAll::Cleared, 0},
        {"bits of no part", 0x0100, {}, SelectAll::Cleared, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PackagePartBoxes boxes;
        boxes.SetAvailableParts(c.offered);
        EXPECT_EQ(Ticked(boxes), c.ticked);
        // After an offer the two states agree for each box: an offered box is enabled and ticked,
        // any other is neither.
        for (size_t i = 0; i < PackagePartBoxes::Count; ++i) EXPECT_EQ(boxes.IsEnabled(i), boxes.IsTicked(i)) << i;
        EXPECT_EQ(boxes.GetSelectAll(), c.selectAll);
        EXPECT_EQ(boxes.GetSelectedParts(), c.selected);
        // Counts boxes, not bits: icons alone give 1, though the selected mask then names two
        // parts.
        EXPECT_EQ(boxes.CountSelectedParts(), static_cast<int>(c.ticked.size()));
    }
}

// The steps share one object, and each click depends on the state the step before left, so their
// order matters.
TEST(PackagePartBoxes, SelectAllClearsThenTicksTheEnabledBoxes)
{
    PackagePartBoxes boxes;
    boxes.SetAvailableParts(PartToolList | PartOffsets | PartHotkeys);
    boxes.SetTicked(BoxOf("Hotkeys"), false);
    // Fatal, because the click below clears or ticks depending on this state.
    ASSERT_EQ(boxes.GetSelectAll(), SelectAll::Undetermined);
    // Some ticked: the click clears the enabled boxes.
    boxes.OnSelectAll();
    EXPECT_TRUE(Ticked(boxes).empty());
    EXPECT_EQ(boxes.GetSelectAll(), SelectAll::Cleared);
    // None ticked: the click ticks the enabled ones; the disabled stay cleared.
    boxes.OnSelectAll();
    EXPECT_EQ(Ticked(boxes), (std::set<std::string>{"Tool list", "Offset positions", "Hotkeys"}));
    // Ticked although only three boxes are: a click ticks "select all" once the enabled boxes are
    // ticked. The same kind of partial offer made through SetAvailableParts leaves it
    // Undetermined, as the table above expects.
    EXPECT_EQ(boxes.GetSelectAll(), SelectAll::Ticked);
    EXPECT_FALSE(boxes.IsEnabled(BoxOf("Machine parameters")));

    // With every box offered, ticking the last one ticks "select all".
    boxes.SetAvailableParts(AllParameterParts);
    // The new offer has enabled and ticked each box again, so this one is the only box left
    // unticked.
    boxes.SetTicked(BoxOf("Import Filter"), false);
    EXPECT_EQ(boxes.GetSelectAll(), SelectAll::Undetermined);
    boxes.SetTicked(BoxOf("Import Filter"), true);
    EXPECT_EQ(boxes.GetSelectAll(), SelectAll::Ticked);
    EXPECT_EQ(boxes.GetSelectedParts(), AllParameterParts);
}

TEST(PackageFileCheck, AnExportNeedsAFileNameInAFolderThatExists)
{
    TempDir dir;
    const std::string folder = dir.Path().string();
    const struct {
        std::string path;
        // Whether the path ends in a file name, judged without regard to the folder: "/no such
        // folder/backup.ini" passes here but is not usable. A trailing "/", "/." or "/.." names a
        // folder and fails both checks.
        bool fileName;
        bool usable;
    } cases[] = {
        {folder + "/backup.ini", true, true},
        {folder + "/no such folder/backup.ini", true, false},
        {"", false, false},
        {folder + "/", false, false},
        {folder + "/..", false, false},
        {folder + "/.", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPackageFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(CanExportPackageTo(c.path), c.usable) << c.path;
    }
}

// An import offers the parts whose sections the package holds (names are matched
// exactly), and the module addresses when its I/O mapping configures modules.
TEST(PackageFileCheck, AnImportOffersThePartsOfThePackagesSections)
{
    TempDir dir;
    const struct {
        const char* what;
        std::string text; // empty: no file
        // nullopt means there is no package file to read; 0 means the file was read but holds no
        // known section.
        std::optional<int> offered;
    } cases[] = {
        {"tool list and offsets", "[ToolList]\r\nT1=x\r\n[Offsets]\r\nG54X=1\r\n", PartToolList | PartOffsets},
        {"I/O mapping without modules", "[ioMapping]\r\nmoduleNum=0\r\n", PartIoMapping},
        {"I/O mapping with two modules", "[ioMapping]\r\nmoduleNum=2\r\n", PartIoMapping | ModuleAddresses},
        {"one icon", "[Icons]\r\nFilename=a.png\r\nFilesize=0\r\n", PartIcons},
        {"a name that differs in case", "[toollist]\r\nT1=x\r\n[Macro]\r\n", 0},
        {"no section", "just text\r\n", 0},
        {"no such file", "", std::nullopt},
    };
    // Gives each case a file of its own. The last case writes none, so its package7.ini must not
    // exist from an earlier case.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "package" + std::to_string(++number) + ".ini";
        if (!c.text.empty()) dir.Write(name, c.text);
        EXPECT_EQ(OfferedPackageParts((dir.Path() / name).string()), c.offered);
    }
    EXPECT_EQ(OfferedPackageParts(dir.Path().string()), std::nullopt) << "a folder";
    EXPECT_EQ(OfferedPackageParts((dir.Path() / "gone" / "x.ini").string()), std::nullopt);
}

TEST(PackageIconName, KeepsLettersDigitsAndFileNameMarks)
{
    // Blanks become underscores, other characters outside the kept set are dropped, and so are
    // leading dots. "../../etc/passwd" loses its slashes and then the dots in front, leaving
    // "etcpasswd"; the two UTF-8 bytes of the umlaut both go. A name of dots alone ends up empty.
    const struct {
        const char* typed;
        const char* name;
    } cases[] = {
        {"my config", "my_config"},
        {"Mill-2.v1", "Mill-2.v1"},
        {" leading blank", "_leading_blank"},
        {".hidden", "hidden"},
        {"../../etc/passwd", "etcpasswd"},
        {"$(reboot) `id`;x", "reboot_idx"},
        {"Fr\xC3\xA4se", "Frse"},
        {"a\nb\"c'd%e", "abcde"},
        {"...", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PackageIconName(c.typed), c.name) << c.typed;
}

namespace {

// The program as the export dialog finds it, with a desktop of the test's own (the home
// folder and the configuration folder in a temporary folder).
class PackageIconTest : public PackageTest {
protected:
    std::string Desktop() const { return (home_.Path() / "Desktop").string(); }
    std::string Launcher(const std::string& name) const { return home_.Read("Desktop/" + name + ".desktop"); }

    // Must stay declared before the two environment members: they read its path when they are
    // built, and members are destroyed in reverse order, so the folder outlives them. All three
    // exist before SetUp starts the program.
    TempDir home_;
    ScopedEnv homeEnv_{"HOME", home_.Path().string()};
    // The desktop folder can be redirected by a user-dirs file in the configuration folder, so
    // without this the settings of whoever runs the test could move it.
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", (home_.Path() / "config").string()};
};

} // namespace

TEST_F(PackageIconTest, TheIconStartsTheProgramWithAPackageOfTheTickedParts)
{
    LoadTableFixtures();
    // The blank in the path is deliberate: it makes the quoting in the launcher matter.
    const std::string program = "/opt/corvanto 2/bin/corvanto2";
    ASSERT_EQ(CreatePackageIcon("my_config", PartToolList | PartOffsets, program, "/opt/corvanto 2/bin"),
              PackageIconResult::Created);
    const std::string package = (ParameterFolder() / "my_config.ini").string();
    EXPECT_EQ(PackageIconPath("my_config"), package);
    // Reading the package back shows that it holds the ticked parts and no others.
    EXPECT_EQ(OfferedPackageParts(package), PartToolList | PartOffsets);

    const std::string launcher = Launcher("my_config");
    // The line breaks on both sides tie the match to a whole line, so a key that merely ends in
    // "Name" cannot satisfy it.
    EXPECT_NE(launcher.find("\nName=my_config\n"), std::string::npos) << launcher;
    EXPECT_NE(launcher.find("\nComment=Corvanto2 my_config\n"), std::string::npos) << launcher;
    // Unquoted, the blank would split the program path into two arguments. The Path entry below is
    // a plain value and takes no quotes.
    EXPECT_NE(launcher.find("\nExec=\"" + program + "\" \"" + package + "\"\n"), std::string::npos) << launcher;
    EXPECT_NE(launcher.find("\nPath=/opt/corvanto 2/bin\n"), std::string::npos) << launcher;
    const ProcessOutput check =
        RunProcess({"desktop-file-validate", Desktop() + "/my_config.desktop"}, std::chrono::seconds(30));
    // Checked first, since the exit code and output mean nothing when the tool could not be
    // started.
    ASSERT_EQ(check.startError, 0) << "desktop-file-validate (desktop-file-utils) is needed for this test";
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // The validator can print warnings and still exit with 0, so the output has to be empty as
    // well.
    EXPECT_EQ(check.output, "");
}

TEST_F(PackageIconTest, AFailedLauncherKeepsThePackageAndAnUnruledNameWritesNothing)
{
    LoadTableFixtures();
    // A file where the desktop folder should be.
    home_.Write("Desktop", "not a folder");
    // The package is written before the launcher, so a failure at the desktop leaves the package
    // behind.
    EXPECT_EQ(CreatePackageIcon("mill", PartToolList, "/bin/corvanto2", "/bin"), PackageIconResult::LauncherFailed);
    EXPECT_TRUE(fs::exists(ParameterFolder() / "mill.ini"));

    std::string problem;
    // Each of these is empty or would be changed by PackageIconName ("my config" to "my_config").
    // CreatePackageIcon refuses such names instead of cleaning them, so a caller has to pass the
    // cleaned name.
    for (const char* name : {"", "../mill", "my config"}) {
        EXPECT_EQ(CreatePackageIcon(name, PartToolList, "/bin/corvanto2", "/bin", &problem),
                  PackageIconResult::PackageFailed)
            << name;
        EXPECT_FALSE(problem.empty());
    }
    EXPECT_FALSE(fs::exists(ParameterFolder() / "my config.ini"));
    // Looks one level up, where "../mill" would have landed; the mill.ini in the parameter folder
    // itself comes from the first call.
    EXPECT_FALSE(fs::exists(ParameterFolder().parent_path() / "mill.ini"));
}
