#include "core/PathLookup.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(PathLookup, FindsFileAsWrittenElseByNameIgnoringCase)
{
    TempDir dir;
    dir.Write("M6.txt", "");
    dir.Write("Twin.nc", "");
    dir.Write("TWIN.NC", "");
    dir.Write("Sub/X.txt", "");
    std::filesystem::create_directory(dir.Path() / "Dir.nc");
    const std::string root = dir.Path().string() + "/";

    struct Case {
        const char* request;
        const char* expected; // relative to the folder; "" for none
    };
    const Case cases[] = {
        {"M6.txt", "M6.txt"},
        {"m6.TXT", "M6.txt"},
        {"TWIN.NC", "TWIN.NC"},  // as written wins over other spellings
        {"twin.Nc", "TWIN.NC"},  // several candidates: the first byte-wise
        {"Sub/x.TXT", "Sub/X.txt"},
        {"sub/X.txt", ""},       // folders are not matched without case
        {"dir.nc", ""},          // a folder is not a file
        {"Dir.nc", ""},
        {"m7.txt", ""},
    };
    for (const auto& c : cases) {
        const std::string expected = *c.expected ? root + c.expected : "";
        EXPECT_EQ(FindFileCaseInsensitive(root + c.request), expected) << c.request;
    }
    EXPECT_EQ(FindFileCaseInsensitive(""), "");
    EXPECT_EQ(FindFileCaseInsensitive(root + "nowhere/m6.txt"), "");
}

TEST(PathLookup, NamesInsideAFolderStayInside)
{
    TempDir dir;
    dir.Write("macros/Probe.txt", "");
    dir.Write("macros/sub/Deep.txt", "");
    dir.Write("outside.txt", "");
    const std::string macros = (dir.Path() / "macros").string();

    struct Case {
        const char* name;
        bool confined;
        const char* expected; // relative to the macro folder; "" for none
    };
    const Case cases[] = {
        {"probe.TXT", true, "Probe.txt"},
        {"sub/deep.txt", true, "sub/Deep.txt"},
        {"./Probe.txt", true, "./Probe.txt"},
        {"missing.txt", true, ""},
        {"", false, ""},
        {"../outside.txt", false, ""},
        {"sub/../../outside.txt", false, ""},
        {"sub/../Probe.txt", false, ""}, // no ".." at all, even one that comes back
        {"/etc/passwd", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsConfinedRelativePath(c.name), c.confined) << c.name;
        const std::string expected = *c.expected ? macros + "/" + c.expected : "";
        EXPECT_EQ(FindFileInFolder(macros, c.name), expected) << c.name;
    }
    // The absolute path of a file inside the folder is refused too: names are relative.
    EXPECT_EQ(FindFileInFolder(macros, macros + "/Probe.txt"), "");
}
