// The rights catalogue: its tree (depth and parent of an id, every right after its parent,
// the catalogue's keys and the header's constants the same), and the two developer exports
// against golden files.
#include "users/RightsCatalogue.h"
#include "users/UserManagement.h"

#include "ParaFileFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the action in the folder and comes back.
template <typename Action>
void InFolder(const std::filesystem::path& folder, Action action)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    action();
    std::filesystem::current_path(before);
}

} // namespace

TEST(RightsCatalogue, DepthAndParentOfAnId)
{
    const struct {
        const char* name;
        int id;
        int depth;
        int parent;
    } cases[] = {
        {"root", 0, 0, 0},
        {"group", SECURITY::Actions, 1, 0},
        {"level 1", SECURITY::ActionJog, 2, SECURITY::Actions},
        {"level 2", SECURITY::ActionJogZ, 3, SECURITY::ActionJog},
        {"level 3", SECURITY::MenuFileOpenNC, 4, SECURITY::OpenNCFiles},
        {"level 2 without level 1", 11000300, 3, 11000000},
        {"not catalogued", 10010800, 3, SECURITY::MenuFile},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RightDepth(c.id), c.depth) << c.name;
        EXPECT_EQ(RightParent(c.id), c.parent) << c.name;
    }
}

TEST(RightsCatalogue, EveryRightFollowsItsParentAndNamesItsConstant)
{
    const std::vector<RightRecord> catalogue = BuildRightsCatalogue();
    ASSERT_EQ(catalogue.size(), 101u);
    std::set<int> seen;
    for (const RightRecord& right : catalogue) {
        const int id = right.GetId();
        if (id != 0) {
            EXPECT_TRUE(seen.count(RightParent(id))) << right.key;
        }
        EXPECT_TRUE(seen.insert(id).second) << "twice: " << right.key;
    }
    EXPECT_EQ(catalogue.front().caption, "Security Rights");
    EXPECT_EQ(catalogue[26].caption, "Axis Scale ") << "the caption keeps its blank";
    // The program's constants are the catalogue's ids.
    EXPECT_EQ(catalogue[49].key, "ActionJogZ");
    EXPECT_EQ(catalogue[49].GetId(), SECURITY::ActionJogZ);
    EXPECT_EQ(catalogue.back().GetId(), SECURITY::SetupDXFFilter);
}

class RightsExportTest : public ParameterFolderTest {};

TEST_F(RightsExportTest, HeaderAndListMatchTheirGoldenFiles)
{
    TempDir out;
    UserManagement users;
    bool header = false;
    bool list = false;
    InFolder(out.Path(), [&] {
        header = users.WriteRightsHeader();
        list = users.WriteRightsList();
    });
    ASSERT_TRUE(header);
    ASSERT_TRUE(list);
    // "ActionJog" ends in one tab and six more, the longest key in one.
    EXPECT_NE(out.Read("secure_ids.h").find("const int ActionJog\t\t\t\t\t\t\t=11010000;\n"), std::string::npos);
    EXPECT_NE(out.Read("secure_ids.h").find("const int ActionTrajectoryChangeToolAssign\t=11040500;\n"),
              std::string::npos);
    EXPECT_EQ(out.Read("secure_ids.h"), ReadWhole(TestDataPath("users/secure_ids.h")));
    EXPECT_EQ(out.Read("secureID.txt"), ReadWhole(TestDataPath("users/secureID.txt")));

    // A file that exists is replaced; a folder that cannot be written says so.
    std::filesystem::create_directories(out.Path() / "locked");
    std::filesystem::create_directory(out.Path() / "locked" / "secure_ids.h");
    InFolder(out.Path() / "locked", [&] { header = users.WriteRightsHeader(); });
    EXPECT_FALSE(header);
}
