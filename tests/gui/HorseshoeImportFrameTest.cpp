// A horseshoe job through the main window: File > Import Drawing, the hole list typed into
// the chooser, and with no further dialog the job's program shoe.nc is in the code list,
// the shoe's model in the 3D view with its offset, tool 1 marked, the window in its
// horseshoe mode and "SpecialGUIMode=HorseShoe" in "Users.txt" (written the first time
// only). An unrelated file leaves the model shown as it was.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "core/ParaFile.h"
#include "import/DrawingImport.h"
#include "runctlgui/TextDisplay.h"
#include "users/UserManagement.h"
#include "view3d/GCodeGrafic.h"

#include "DialogOperator.h"

#include <wx/filedlg.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace FrameIds;
namespace fs = std::filesystem;

namespace {

std::string HorseshoeFrameReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HorseshoeImportFrameTest : public MillFrameTest {
protected:
    void SetUp() override
    {
        MillFrameTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = root_.Path() / "shoes";
        fs::create_directories(folder_);
        for (const char* ext : {"txt", "stl", "din"})
            fs::copy_file(TestDataPath(std::string("import/horseshoe/shoe.") + ext),
                          folder_ / ("shoe." + std::string(ext)));
    }

    // File > Import Drawing with the path typed into the chooser.
    void ImportThroughMenu(const std::string& path)
    {
        DialogOperator op;
        op.steps.push_back(DialogOperator::Do([path](wxDialog& d) {
            d.Raise();
            wxUIActionSimulator().Text(path.c_str());
        }));
        op.steps.push_back(DialogOperator::ClosingKey(nullptr, WXK_RETURN));
        wxCommandEvent command(wxEVT_MENU, ID_MENU_IMPORT_DRAWING);
        frame->ProcessWindowEvent(command);
        EXPECT_TRUE(PumpUntil([&] { return op.steps.empty(); }, std::chrono::seconds(20)))
            << "the file chooser took the path";
    }
    std::string Loaded() { return frame->GetParser().GetFileName(); }

    fs::path folder_;
};

} // namespace

TEST_F(HorseshoeImportFrameTest, TheHoleListLoadsTheJobAndSwitchesToHorseshoeMode)
{
    GCodeGrafic* view = frame->GetView();
    ASSERT_NE(view, nullptr);
    // A file that is no horseshoe job leaves the view's model alone.
    const GLuint modelBefore = view->GetModelList();
    frame->ImportDrawing(root_.Write("shoes/notes.txt", "nothing to mill\n").string());
    EXPECT_TRUE(PumpUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(view->GetModelList(), modelBefore);
    messages.clear();

    ImportThroughMenu((folder_ / "shoe.txt").string());
    const std::string program = (folder_ / "shoe.nc").string();
    ASSERT_TRUE(PumpUntil([&] { return Loaded() == program; }, std::chrono::seconds(20))) << Loaded();
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    EXPECT_EQ(frame->GetModalDepth(), 0);
    TextDisplay* list = frame->GetCodeList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() > 100; }));
    EXPECT_EQ(list->GetItemText(0).utf8_string(), "%");
    EXPECT_EQ(list->GetItemText(1).utf8_string(), "G64 T1 M6");

    // The model, moved by its minimum corner and the contour program's rapid (12.5, 7.5).
    EXPECT_NE(view->GetModelList(), 0u);
    Point3D min, max;
    view->GetModelBounds(min, max);
    EXPECT_LT(min.x, max.x);
    const std::array<float, 3> offset = view->GetModelOffset();
    EXPECT_NEAR(offset[0], -min.x + 12.5, 1e-4);
    EXPECT_NEAR(offset[1], -min.y + 7.5, 1e-4);
    EXPECT_EQ(offset[2], 0.0f);
    EXPECT_EQ(view->GetBuilder().GetMarkedTool(), 1);

    EXPECT_EQ(frame->GetGuiHandler().GetGuiMode(), HorseshoeGuiMode);
    const fs::path users = fs::path(UsersFile.GetName());
    const std::string usersText = HorseshoeFrameReadFile(users);
    EXPECT_NE(usersText.find("SpecialGUIMode=HorseShoe"), std::string::npos) << usersText;
    SaveScreenshot(frame, "horseshoe-loaded");

    // A second job in the same mode: loaded again, "Users.txt" not written again.
    const auto written = fs::last_write_time(users);
    fs::remove(program);
    frame->ImportDrawing((folder_ / "shoe.txt").string());
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(program) && frame->GetModalDepth() == 0; }));
    EXPECT_EQ(fs::last_write_time(users), written);
    EXPECT_EQ(HorseshoeFrameReadFile(users), usersText);
    EXPECT_EQ(frame->GetGuiHandler().GetGuiMode(), HorseshoeGuiMode);
}

TEST_F(HorseshoeImportFrameTest, TheModeHoldsAfterALogoutAndAtTheNextStart)
{
    frame->ImportDrawing((folder_ / "shoe.txt").string());
    ASSERT_TRUE(PumpUntil([&] { return Loaded() == (folder_ / "shoe.nc").string(); }, std::chrono::seconds(20)));
    ASSERT_EQ(frame->GetGuiHandler().GetGuiMode(), HorseshoeGuiMode);
    // A logout rewrites "Users.txt" with the users' entries.
    {
        UserManagement users;
        users.Logout();
    }
    // The next start reads the file again and builds its window on it.
    CloseFrame();
    ASSERT_TRUE(UsersFile.Open("Users.txt"));
    frame = new Corvanto2Frame(nullptr);
    frame->Show();
    EXPECT_EQ(frame->GetGuiHandler().GetGuiMode(), HorseshoeGuiMode);
}
