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
