/*
 * Checks the text handling behind a program update: reading a number out of a version text,
 * picking the newest package from a list of names, wording the result, and cutting a server
 * listing down to file names. Versions are compared as integers, so V3.57 counts as 357. Each test
 * calls its function directly with literal input, so neither a server nor files on disk are
 * needed.
 */
#include "remotesupport/ProgramUpdateVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ProgramUpdateVersion, ReadsVersionNumbers)
{
    // The digits on both sides of the dot are joined, so "V3.6" gives 36 and ranks below "V3.56"
    // with 356. Without a digit right after the V the number is 0.
    struct Case {
        const char* text;
        int number;
    } const cases[] = {
        {"V3.56 04-Sep-2026", 356}, {"V3.6 04-Sep-2026", 36}, {"V3.56", 356}, {"Vx.1 date", 0}, {"V", 0}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(InstalledVersionNumber(c.text), c.number) << c.text;
}

TEST(ProgramUpdateVersion, ChoosesTheNewestListedPackage)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool available;
        int number;
        const char* name;
    } const cases[] = {
        {"newer", {"Corvanto2_V3.57_S.deb"}, true, 357, "Corvanto2_V3.57_S.deb"},
        {"3.6 is 36, older", {"Corvanto2_V3.6_S.deb"}, false, 0, ""},
        {"equal is no update", {"Corvanto2_V3.56_S.deb"}, false, 0, ""},
        {"first of two equal wins", {"Corvanto2_V3.58_S1.deb", "Corvanto2_V3.58_S2.deb"}, true, 358, "Corvanto2_V3.58_S1.deb"},
        {"highest of several", {"Corvanto2_V3.57_S.deb", "Corvanto2_V4.01_S.deb", "Corvanto2_V3.99_S.deb"}, true, 401,
         "Corvanto2_V4.01_S.deb"},
        {"_S before _V ignored", {"Corvanto2_S_V3.57.deb"}, false, 0, ""},
        {"case differs", {"corvanto2_V3.57_S.deb", "CORVANTO2_V3.57_S.deb"}, false, 0, ""},
        {"another program", {"Corvanto3_V9.99_S.deb", "Corvanto2x_V9.99_S.deb"}, false, 0, ""},
        {"no _S", {"Corvanto2_V3.57.deb"}, false, 0, ""},
        {"empty list", {}, false, 0, ""},
    };
    for (const Case& c : cases) {
        // With 356 installed, a package must be strictly higher to count. If none is, the number
        // stays 0 and the name empty.
        const NewestPackage newest = FindNewestVersion(c.names, "Corvanto2", 356);
        EXPECT_EQ(newest.available, c.available) << c.what;
        EXPECT_EQ(newest.number, c.number) << c.what;
        EXPECT_EQ(newest.name, c.name) << c.what;
    }
}

TEST(ProgramUpdateVersion, ShowsTheVersionWithTwoDecimals)
{
    EXPECT_EQ(UpdateText(357), "New Update available, Version: 3.57.");
    EXPECT_EQ(FormatVersion(356), "3.56");
    // The last two digits are the decimals, so 36 shows as 0.36 and does not turn back into 3.6.
    EXPECT_EQ(FormatVersion(36), "0.36");
}

TEST(ProgramUpdateVersion, ParsesTheServerListing)
{
    // Covers trailing blanks with CR LF, folders before the name, an empty line, an ending that
    // merely contains .deb, and a last line without a line break.
    const std::string listing = "Corvanto2_V3.57_S.deb  \r\n"
                                "/pub/Corvanto2_V3.58_S.deb\n"
                                "\n"
                                "Corvanto2_V3.57_S.deb.p7s\n"
                                "readme.txt\n"
                                "sub/dir/Corvanto2_V3.59_S.deb";
    EXPECT_EQ(ParseFileListing(listing, ".deb"),
              (std::vector<std::string>{"Corvanto2_V3.57_S.deb", "Corvanto2_V3.58_S.deb", "Corvanto2_V3.59_S.deb"}));
    EXPECT_TRUE(ParseFileListing("", ".deb").empty());
}
