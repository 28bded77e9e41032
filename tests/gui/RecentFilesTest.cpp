// The recent-files menu of the main window: every program load puts its path on top, the
// list keeps ten, reuses the id of a dropped entry, drops files that have gone, clears,
// and comes back after a restart from GuiSettings.txt.
#include "app/FrameIds.h"
#include "core/GuiParameters.h"
#include "core/ParaFile.h"
#include "runctlgui/RecentFiles.h"

#include "DialogOperator.h"
#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace FrameIds;

namespace {

class RecentFilesTest : public Corvanto2FrameTest {
protected:
    // Each test starts with an empty stored list (the settings are global).
    void SetUp() override
    {
        TheGuiParameters.recentFiles = {};
        Corvanto2FrameTest::SetUp();
    }
    void TearDown() override
    {
        Corvanto2FrameTest::TearDown();
        TheGuiParameters.recentFiles = {};
    }
    std::string Program(int n)
    {
        return root_.Write("nc/p" + std::to_string(n) + ".nc", "%\nG0 X" + std::to_string(n) + "\nM2\n").string();
    }
    static std::vector<std::string> Shown(const RecentFiles& menu)
    {
        std::vector<std::string> paths;
        for (int i = 0; i < menu.GetCount(); ++i) paths.push_back(menu.GetPath(i));
        return paths;
    }
    // The stored list as a restart reads it.
    static GuiParameters Reloaded()
    {
        GuiSettingsFile.Close();
        EXPECT_TRUE(GuiSettingsFile.Open("GuiSettings.txt"));
        GuiParameters params;
        params.Load(GuiSettingsFile);
        return params;
    }
    void Choose(RecentFiles& menu, wxWindowID id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
    }
};

} // namespace

TEST_F(RecentFilesTest, LoadsGoOnTopAndTheEleventhReusesTheFreedId)
{
    RecentFiles& menu = *frame->GetRecentFiles();
    ASSERT_EQ(frame->GetKeptMenuBar()->FindItem(ID_MENU_RECENT_FILES)->GetSubMenu(), &menu);
    EXPECT_TRUE(frame->GetKeptMenuBar()->IsEnabled(ID_MENU_RECENT_FILES));
    EXPECT_EQ(menu.GetCount(), 0);
    EXPECT_EQ(menu.GetMenuItemCount(), 2u) << "separator and \"Clear history\"";

    for (int n = 1; n <= 10; ++n) frame->LoadNcFile(Program(n), "");
    frame->LoadNcFile(Program(3), "");
    ASSERT_EQ(menu.GetCount(), 10) << "a program loaded again keeps one entry";
    EXPECT_EQ(menu.GetPath(0), Program(3));
    EXPECT_EQ(menu.GetPath(9), Program(1));
    const wxWindowID oldestId = menu.FindEntry(Program(1))->GetId();

    frame->LoadNcFile(Program(11), "");
    EXPECT_EQ(menu.GetCount(), 10);
    EXPECT_EQ(menu.GetMenuItemCount(), 12u);
    EXPECT_EQ(menu.FindEntry(Program(1)), nullptr);
    EXPECT_EQ(menu.FindEntry(Program(11))->GetId(), oldestId);
    for (int i = 0; i < menu.GetCount(); ++i) {
        const wxWindowID id = menu.FindItemByPosition(static_cast<std::size_t>(i))->GetId();
        EXPECT_GE(id, menu.GetFirstId());
        EXPECT_LT(id, menu.GetClearId());
    }

    // The list survives a restart.
    const GuiParameters stored = Reloaded();
    EXPECT_EQ(stored.recentFiles[0], Program(11));
    EXPECT_EQ(stored.recentFiles[1], Program(3));
    EXPECT_EQ(stored.recentFiles[9], Program(2));
    TheGuiParameters.recentFiles = stored.recentFiles;
    RecentFiles restarted(frame);
    EXPECT_EQ(Shown(restarted), Shown(menu));
}

TEST_F(RecentFilesTest, ChoosingAnEntryLoadsItAndAGoneFileIsDropped)
{
    RecentFiles& menu = *frame->GetRecentFiles();
    for (int n = 1; n <= 3; ++n) frame->LoadNcFile(Program(n), "");
    ASSERT_EQ(Shown(menu), (std::vector<std::string>{Program(3), Program(2), Program(1)}));

    Choose(menu, menu.FindEntry(Program(1))->GetId());
    EXPECT_EQ(frame->GetParser().GetFileName(), Program(1));
    EXPECT_EQ(menu.GetPath(0), Program(1));

    // The middle entry has gone: reported, dropped, and the stored list closes up.
    const std::string gone = Program(3);
    std::filesystem::remove(gone);
    const wxWindowID goneId = menu.FindEntry(gone)->GetId();
    {
        DialogOperator op;
        op.boxAnswers.push_back(wxID_OK);
        Choose(menu, goneId);
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].caption, "Error loading file");
        EXPECT_EQ(op.boxes[0].message, "File does not exist or access denied:\n" + gone);
    }
    EXPECT_EQ(Shown(menu), (std::vector<std::string>{Program(1), Program(2)}));
    const GuiParameters stored = Reloaded();
    EXPECT_EQ(stored.recentFiles[0], Program(1));
    EXPECT_EQ(stored.recentFiles[1], Program(2));
    EXPECT_EQ(stored.recentFiles[2], "");

    frame->LoadNcFile(Program(4), "");
    EXPECT_EQ(menu.FindEntry(Program(4))->GetId(), goneId) << "the next path takes the freed id";

    // Paths differ by their capitals, and "Clear history" empties the list for good.
    const std::string upper = root_.Write("nc/P2.nc", "%\nM2\n").string();
    frame->LoadNcFile(upper, "");
    EXPECT_EQ(menu.GetCount(), 4);
    Choose(menu, menu.GetClearId());
    EXPECT_EQ(menu.GetCount(), 0);
    EXPECT_EQ(menu.GetMenuItemCount(), 2u);
    EXPECT_EQ(Reloaded().recentFiles[0], "");
}
