/*
 * Runs InstallPredefinedSets between temporary folders and checks its three results: the number of
 * files copied, the problem texts it adds, and what is on disk afterwards. The first test mixes
 * sets with files that must be left out, then installs twice to show that existing targets are
 * kept. The second makes the source, then the target folder, unusable and expects a count of 0
 * with one problem naming the path.
 */
#include "users/PredefinedSets.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(PredefinedSetsTest, EveryShippedSetIsCopiedOnceAndNothingElse)
{
    TempDir shipped;
    shipped.Write("3-axis mill.ini", "[MachineParameters]\nMachineType=0\n");
    shipped.Write("Milling/Gantry.INI", "gantry\n");
    shipped.Write("Milling/notes.txt", "not a set\n");
    shipped.Write(".hidden.ini", "hidden\n");
    shipped.Write(".cache/inside.ini", "hidden folder\n");
    shipped.Write("Empty/README", "no set here\n");
    // The link has a valid set name and a readable target, so only its being a link can keep it
    // out.
    fs::create_symlink(shipped.Path() / "3-axis mill.ini", shipped.Path() / "Linked.ini");

    TempDir data;
    const fs::path defaults = data.Path() / "defaults";
    // A set the operator already has (or changed) stays as it is.
    data.Write("defaults/Milling/Gantry.INI", "the operator's own\n");

    std::vector<std::string> problems;
    // Two files qualify, but Gantry.INI is already there, so the count is 1.
    EXPECT_EQ(InstallPredefinedSets(shipped.Path().string(), defaults.string(), problems), 1);
    // The streamed problems[0] is evaluated only when the check fails, so an empty vector is not
    // indexed.
    EXPECT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(data.Read("defaults/3-axis mill.ini"), "[MachineParameters]\nMachineType=0\n");
    EXPECT_EQ(data.Read("defaults/Milling/Gantry.INI"), "the operator's own\n");
    // symlink_status does not follow links, so even a copied link with a missing target would be
    // noticed. "Empty" shows that a folder without sets is not created.
    for (const char* absent : {"Milling/notes.txt", ".hidden.ini", ".cache/inside.ini", "Linked.ini", "Empty"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(defaults / absent))) << absent;

    // A second start copies nothing again.
    EXPECT_EQ(InstallPredefinedSets(shipped.Path().string(), defaults.string(), problems), 0);
}

TEST(PredefinedSetsTest, AMissingSourceOrABlockedTargetIsReported)
{
    TempDir data;
    std::vector<std::string> problems;
    EXPECT_EQ(InstallPredefinedSets((data.Path() / "missing").string(), (data.Path() / "defaults").string(), problems),
              0);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("missing"), std::string::npos);

    TempDir shipped;
    shipped.Write("Milling/Router.ini", "router\n");
    // A file where the folder should be.
    data.Write("defaults/Milling", "in the way\n");
    // Drops the first call's problem so that the size below counts this call alone.
    problems.clear();
    EXPECT_EQ(InstallPredefinedSets(shipped.Path().string(), (data.Path() / "defaults").string(), problems), 0);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("Router.ini"), std::string::npos) << problems[0];
}
