// The drawing import as the operator meets it in the main window: File > Import Drawing
// opens the file chooser with the drawing filter, the chosen DXF drawing comes into
// "DXF-Import Settings" with its path and layer count, "Start conversation" converts it
// with the stored settings, and its program part.dxf.nc is loaded into the code list and
// the 3D view like an opened program; the file watcher's path takes the same road. Only
// the administrator may open the filter setup, whose Cancel loads nothing. A file no
// filter knows gives "No matching import filter found." once; input that is no drawing
// leaves the previous program loaded.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "core/MachineTypes.h"
#include "import/DxfImportDialogs.h"
#include "importgui/DXF_Import.h"
#include "importgui/ImportSetup.h"
#include "users/UserManagement.h"
#include "runctlgui/TextDisplay.h"
#include "view3d/GCodeGrafic.h"

#include "DialogOperator.h"
#include "ToolkitComplaints.h"

#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <tuple>
#include <utility>

using namespace FrameIds;
namespace fs = std::filesystem;

namespace {

class DrawingImportFrameTest : public MillFrameTest {
protected:
    void SetUp() override
    {
        // As the application: the user management before the window, the import dialogs
        // installed.
        users_ = std::make_unique<UserManagement>();
        TheUserManagement = users_.get();
        previousDialogs_ = SetDxfImportDialogs({});
        InstallDxfImportDialogs();
        MillFrameTest::SetUp();
        if (HasFatalFailure()) return;
        // The workpiece's top (Z 0 of the programs) 90 below the machine's top: the
        // programs' safe heights lie within the travel.
        TheMachineConfig.WorkOffsets[0] = Axes({0, 0, -90});
        ActiveMachineState.load()->SetCurrOffsetFromFile(1); // G54
        // A program loaded before the import, and where its cut begins in the 3D view:
        // the position (0, 0) of the program in the view's coordinates.
        previous_ = root_.Write("jobs/before.nc", "%\nG0 X0 Y0 Z5\nG1 Z0 F600\nG1 X1 Y1\nM30\n").string();
        frame->LoadNcFile(previous_, "");
        EXPECT_TRUE(PumpUntil([&] { return frame->GetParser().GetFileName() == previous_; }));
        EXPECT_TRUE(PumpUntil([&] {
            const auto [min, max] = PathExtents();
            origin_ = min;
            return std::abs(max.x - min.x - 1.0) < 1e-9 && std::abs(max.y - min.y - 1.0) < 1e-9;
        })) << "the previous program's path drawn";
        drawing_ = root_.Path() / "drawings" / "part.dxf";
        fs::create_directories(drawing_.parent_path());
        fs::copy_file(TestDataPath("import/dxf/part.dxf"), drawing_);
    }
    void TearDown() override
    {
        MillFrameTest::TearDown();
        SetDxfImportDialogs(previousDialogs_);
        TheUserManagement = nullptr;
        users_.reset();
    }

    // The steps of "DXF-Import Settings": what it shows is kept, its picture saved, then
    // "Start conversation".
    void StartConversation(DialogOperator& op, const std::string& picture)
    {
        op.onOpen = [this, inner = op.onOpen](wxDialog& d) {
            if (inner) inner(d);
            if (auto* setup = dynamic_cast<ImportSetup*>(&d)) {
                setupShown_.push_back(setup->fileName->GetValue().utf8_string());
                layerCount_ = setup->layerCount->GetLabel().utf8_string();
                setupEnabled_ = setup->setupButton->IsEnabled();
            }
        };
        op.steps.push_back(DialogOperator::Do([picture](wxDialog& d) { SaveScreenshot(&d, picture); }));
        op.steps.push_back(
            DialogOperator::ClosingClick([](wxDialog& d) { return dynamic_cast<ImportSetup&>(d).startButton; }));
    }
    // File > Import Drawing with the path typed into the chooser, then "Start
    // conversation"; what the chooser showed first is kept.
    void ImportThroughMenu(const std::string& path)
    {
        DialogOperator op;
        op.onOpen = [&](wxDialog& d) {
            if (auto* chooser = dynamic_cast<wxFileDialog*>(&d)) {
                wildcard_ = chooser->GetWildcard().utf8_string();
                chooserTitle_ = chooser->GetMessage().utf8_string();
            }
        };
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) { SaveScreenshot(&d, "file-dialog"); }));
        op.steps.push_back(DialogOperator::Do([path](wxDialog& d) {
            d.Raise();
            wxUIActionSimulator().Text(path.c_str());
        }));
        op.steps.push_back(DialogOperator::ClosingKey(nullptr, WXK_RETURN));
        StartConversation(op, "import-settings");
        wxCommandEvent command(wxEVT_MENU, ID_MENU_IMPORT_DRAWING);
        frame->ProcessWindowEvent(command);
        EXPECT_TRUE(PumpUntil([&] { return op.steps.empty(); }, std::chrono::seconds(20)))
            << "the file chooser took the path and the conversion was started";
    }
    std::string Loaded() { return frame->GetParser().GetFileName(); }
    // The extents of the cut in the 3D view.
    std::pair<Point3D, Point3D> PathExtents() const
    {
        Point3D min, max;
        frame->GetView()->GetExtents(min, max);
        return {min, max};
    }

    std::unique_ptr<UserManagement> users_;
    DxfImportDialogs previousDialogs_;
    std::vector<std::string> setupShown_;
    std::string layerCount_;
    bool setupEnabled_ = true;
    std::string previous_;
    Point3D origin_;
    fs::path drawing_;
    std::string wildcard_;
    std::string chooserTitle_;
};

} // namespace

TEST_F(DrawingImportFrameTest, ADxfDrawingChosenInTheFileDialogIsLoadedAsItsProgram)
{
    EXPECT_TRUE(frame->GetKeptMenuBar()->IsEnabled(ID_MENU_IMPORT_DRAWING));
    EXPECT_TRUE(frame->GetPageToolBar()->GetToolEnabled(ID_TOOL_IMPORT));
    ImportThroughMenu(drawing_.string());
    EXPECT_EQ(wildcard_, DrawingFileWildcard);
    // The chooser asks for a drawing; File/Open's keeps asking for a program.
    EXPECT_EQ(chooserTitle_, "Select drawing file");
    EXPECT_EQ(frame->GetOpenFileDialog().GetMessage().utf8_string(), "Select NC program file");
    const std::string program = drawing_.string() + ".nc";
    ASSERT_TRUE(PumpUntil([&] { return Loaded() == program; }, std::chrono::seconds(20))) << Loaded();
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    // "DXF-Import Settings" named the drawing and its three layers (0, Kontur, Bohren);
    // the default user may not open the filter setup.
    ASSERT_EQ(setupShown_, std::vector<std::string>{drawing_.string()});
    EXPECT_EQ(layerCount_, "3");
    EXPECT_FALSE(setupEnabled_);
    EXPECT_EQ(fs::path(TheGuiParameters.NcFilePath), drawing_.parent_path());

    // The code list shows the program, the title names it.
    TextDisplay* list = frame->GetCodeList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() > 10; }));
    EXPECT_EQ(list->GetItemText(0).utf8_string(), "(Corvanto2 Import Filter)");
    EXPECT_NE(frame->GetTitle().utf8_string().find("part.dxf.nc"), std::string::npos) << frame->GetTitle();
    // The cut in the 3D view: the drawing's extents (20, 10) to (120, 80) moved by the
    // zero offset of the stored settings, the lower left corner: (-20, -10).
    Point3D min, max;
    EXPECT_TRUE(PumpUntil([&] {
        std::tie(min, max) = PathExtents();
        return std::abs(max.x - origin_.x - 100.0) < 1e-6;
    })) << "the path drawn";
    EXPECT_NEAR(min.x - origin_.x, 0.0, 1e-6);
    EXPECT_NEAR(min.y - origin_.y, 0.0, 1e-6);
    EXPECT_NEAR(max.x - origin_.x, 100.0, 1e-6);
    EXPECT_NEAR(max.y - origin_.y, 70.0, 1e-6);
    EXPECT_EQ(frame->GetModalDepth(), 0);
    SaveScreenshot(frame, "part-loaded");
}

// The file watcher hands the drawing's path: no file dialog, the same conversion.
TEST_F(DrawingImportFrameTest, APathFromTheFileWatcherTakesTheSameRoad)
{
    DialogOperator op;
    StartConversation(op, "watcher-settings");
    frame->ImportDrawing(drawing_.string());
    ASSERT_TRUE(PumpUntil([&] { return Loaded() == drawing_.string() + ".nc"; })) << Loaded();
    EXPECT_EQ(op.opened, 1);
    EXPECT_EQ(setupShown_, std::vector<std::string>{drawing_.string()});
    EXPECT_TRUE(messages.empty());
}

// The administrator opens the filter setup; its Cancel loads nothing, writes nothing and
// keeps the previous program, without a message. The setup's close box does the same.
TEST_F(DrawingImportFrameTest, CancelInTheFilterSetupKeepsThePreviousProgram)
{
    users_->SetCurrentUser(kUserAdministrator);
    {
        DialogOperator op;
        op.onOpen = [&](wxDialog& d) {
            if (auto* setup = dynamic_cast<ImportSetup*>(&d)) setupEnabled_ = setup->setupButton->IsEnabled();
        };
        op.steps = {DialogOperator::ClosingClick([](wxDialog& d) { return dynamic_cast<ImportSetup&>(d).setupButton; }),
                    DialogOperator::Do([](wxDialog& d) { SaveScreenshot(&d, "filter-setup"); }),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
        // Both dialogs give their controls the room the toolkit needs (the setup's file
        // name field its scroll bar): nothing to complain about.
        testing::internal::CaptureStderr();
        frame->ImportDrawing(drawing_.string());
        EXPECT_TRUE(PumpUntil([&] { return op.steps.empty(); }));
        EXPECT_EQ(ToolkitComplaints(testing::internal::GetCapturedStderr()), "");
        EXPECT_EQ(op.opened, 2) << "the setup, then the DXF import dialog";
        EXPECT_TRUE(setupEnabled_);
    }
    {
        DialogOperator op;
        op.steps = {DialogOperator::Do([](wxDialog& d) { d.Close(); }, true)};
        frame->ImportDrawing(drawing_.string());
        EXPECT_TRUE(PumpUntil([&] { return op.steps.empty(); }));
        EXPECT_EQ(op.opened, 1);
    }
    PumpPending();
    EXPECT_EQ(Loaded(), previous_);
    EXPECT_FALSE(fs::exists(drawing_.string() + ".nc"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(frame->GetModalDepth(), 0);
}

// A text file, and input that is no drawing: the message once each, no dialog, nothing
// written, the previous program kept.
TEST_F(DrawingImportFrameTest, WhatNoFilterTakesGivesTheMessageOnce)
{
    const fs::path folder = root_.Path() / "drawings";
    const std::string part = root_.Read("drawings/part.dxf");
    root_.Write("drawings/notes.txt", "Bitte bis Freitag fertigen.\n");
    root_.Write("drawings/empty.dxf", "");
    root_.Write("drawings/truncated.dxf", part.substr(0, part.size() / 2));
    root_.Write("drawings/binary.dxf", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    fs::create_directory(folder / "folder.dxf");
    ASSERT_EQ(::mkfifo((folder / "fifo.dxf").c_str(), 0600), 0);
    DialogOperator op; // a dialog that opened would fail the test
    // The message's second line says why.
    const std::pair<const char*, const char*> cases[] = {
        {"notes.txt", "It is of no kind the import knows"}, {"empty.dxf", "The file is empty."},
        {"truncated.dxf", "It is a DXF drawing, but damaged"},  {"binary.dxf", "It is an image, but damaged"},
        {"folder.dxf", "it is no regular file"},               {"fifo.dxf", "it is no regular file"}};
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        messages.clear();
        const fs::path path = folder / name;
        frame->ImportDrawing(path.string());
        PumpPending();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.front().text.rfind("No matching import filter found.\n", 0), 0u) << messages.front().text;
        EXPECT_NE(messages.front().text.find(why), std::string::npos) << messages.front().text;
        EXPECT_EQ(messages.front().caption, "Import file");
        EXPECT_FALSE(fs::exists(path.string() + ".nc"));
        EXPECT_EQ(Loaded(), previous_);
    }
    EXPECT_EQ(op.opened, 0);
    EXPECT_EQ(frame->GetModalDepth(), 0);
}

// On a foam cutter the hot-wire dialog takes the command in place of the filters, also with
// the watcher's path: nothing is converted and the previous program stays.
TEST_F(DrawingImportFrameTest, OnAFoamCutterTheHotwireDialogTakesTheCommand)
{
    TheGeneralConfig.MachineType.Set(MachineTypeFoamCutter);
    std::string title;
    DialogOperator op;
    op.onOpen = [&](wxDialog& d) { title = d.GetTitle().utf8_string(); };
    op.steps = {DialogOperator::Do([](wxDialog& d) { SaveScreenshot(&d, "hotwire"); }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
    frame->ImportDrawing(drawing_.string());
    PumpPending();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 1);
    EXPECT_EQ(title, "Hotwire cutting cam");
    EXPECT_FALSE(fs::exists(drawing_.string() + ".nc"));
    EXPECT_EQ(Loaded(), previous_);
    EXPECT_EQ(frame->GetModalDepth(), 0);
}

// A picture goes to the image filter first: the bitmap engraving dialog opens, and after
// "Start Conversion" the program logo.nc beside logo.png is loaded.
TEST_F(DrawingImportFrameTest, APictureOpensTheBitmapDialogAndItsProgramIsLoaded)
{
    const fs::path image = root_.Path() / "drawings" / "logo.png";
    wxImage picture(60, 40);
    picture.SetRGB(wxRect(0, 0, 60, 40), 255, 255, 255);
    picture.SetRGB(wxRect(10, 10, 40, 20), 0, 0, 0);
    ASSERT_TRUE(picture.SaveFile(image.string(), wxBITMAP_TYPE_PNG));
    std::string title;
    DialogOperator op;
    op.onOpen = [&](wxDialog& d) { title = d.GetTitle().utf8_string(); };
    op.steps = {DialogOperator::Do([](wxDialog& d) { SaveScreenshot(&d, "bitmap"); }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
    frame->ImportDrawing(image.string());
    const std::string program = (root_.Path() / "drawings" / "logo.nc").string();
    EXPECT_TRUE(PumpUntil([&] { return Loaded() == program; }));
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 1);
    EXPECT_NE(title.find("Bitmap Import Filter"), std::string::npos) << title;
    EXPECT_TRUE(fs::exists(program));
    EXPECT_EQ(frame->GetModalDepth(), 0);
}
