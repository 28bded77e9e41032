// The drawing import as the operator meets it in the main window: File > Import Drawing
// opens the file chooser with the drawing filter, the chosen DXF drawing is converted
// (the import dialogs answered by a script here) and its program part.dxf.nc is loaded
// into the code list and the 3D view like an opened program; the file watcher's path
// takes the same road. A file no filter knows gives "No matching import filter found."
// once; input that is no drawing leaves the previous program loaded.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "core/MachineTypes.h"
#include "import/DxfImportDialogs.h"
#include "import/PostProcessor.h"
#include "runctlgui/TextDisplay.h"
#include "view3d/GCodeGrafic.h"

#include "DialogOperator.h"
#include "DxfTestSettings.h"

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <tuple>
#include <utility>

using namespace FrameIds;
namespace fs = std::filesystem;

namespace {

class DrawingImportFrameTest : public MillFrameTest {
protected:
    void SetUp() override
    {
        MillFrameTest::SetUp();
        if (HasFatalFailure()) return;
        // The import dialogs: "Start conversation" with the settings below, or cancelled.
        previousDialogs_ = SetDxfImportDialogs([this](wxWindow* parent, PostProcessor& pp, const std::string& path) {
            dialogParents_.push_back(parent);
            dialogPaths_.push_back(path);
            layerCounts_.push_back(static_cast<int>(pp.Layers.size()));
            if (cancel_) return false;
            ApplyDxfTestSettings(pp, 1); // the lower left corner to the zero point
            return true;
        });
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
        SetDxfImportDialogs(previousDialogs_);
        MillFrameTest::TearDown();
    }

    // File > Import Drawing with the path typed into the chooser; what the chooser showed
    // first is kept.
    void ImportThroughMenu(const std::string& path)
    {
        DialogOperator op;
        op.onOpen = [&](wxDialog& d) {
            if (auto* chooser = dynamic_cast<wxFileDialog*>(&d)) wildcard_ = chooser->GetWildcard().utf8_string();
        };
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) { SaveScreenshot(&d, "file-dialog"); }));
        op.steps.push_back(DialogOperator::Do([path](wxDialog& d) {
            d.Raise();
            wxUIActionSimulator().Text(path.c_str());
        }));
        op.steps.push_back(DialogOperator::ClosingKey(nullptr, WXK_RETURN));
        wxCommandEvent command(wxEVT_MENU, ID_MENU_IMPORT_DRAWING);
        frame->ProcessWindowEvent(command);
        EXPECT_TRUE(PumpUntil([&] { return op.opened > 0 && op.steps.empty(); }, std::chrono::seconds(20)))
            << "the file chooser opened and took the path";
    }
    std::string Loaded() { return frame->GetParser().GetFileName(); }
    // The extents of the cut in the 3D view, relative to the program's zero point.
    std::pair<Point3D, Point3D> PathExtents() const
    {
        Point3D min, max;
        frame->GetView()->GetExtents(min, max);
        return {min, max};
    }
    int MessagesSaying(const std::string& text) const
    {
        int n = 0;
        for (const OperatorMessage& m : messages) n += m.text == text ? 1 : 0;
        return n;
    }

    DxfImportDialogs previousDialogs_;
    std::vector<wxWindow*> dialogParents_;
    std::vector<std::string> dialogPaths_;
    std::vector<int> layerCounts_;
    bool cancel_ = false;
    std::string previous_;
    Point3D origin_;
    fs::path drawing_;
    std::string wildcard_;
};

} // namespace

TEST_F(DrawingImportFrameTest, ADxfDrawingChosenInTheFileDialogIsLoadedAsItsProgram)
{
    EXPECT_TRUE(frame->GetKeptMenuBar()->IsEnabled(ID_MENU_IMPORT_DRAWING));
    EXPECT_TRUE(frame->GetPageToolBar()->GetToolEnabled(ID_TOOL_IMPORT));
    ImportThroughMenu(drawing_.string());
    EXPECT_EQ(wildcard_, DrawingFileWildcard);
    const std::string program = drawing_.string() + ".nc";
    ASSERT_TRUE(PumpUntil([&] { return Loaded() == program; }, std::chrono::seconds(20))) << Loaded();
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    ASSERT_EQ(dialogPaths_, std::vector<std::string>{drawing_.string()});
    EXPECT_EQ(dialogParents_.front(), frame);
    EXPECT_EQ(layerCounts_.front(), 3) << "0, Kontur and Bohren";
    EXPECT_EQ(fs::path(TheGuiParameters.NcFilePath), drawing_.parent_path());

    // The code list shows the program, the title names it.
    TextDisplay* list = frame->GetCodeList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() > 10; }));
    EXPECT_EQ(list->GetItemText(0).utf8_string(), "(Corvanto2 Import Filter)");
    EXPECT_NE(frame->GetTitle().utf8_string().find("part.dxf.nc"), std::string::npos) << frame->GetTitle();
    // The cut in the 3D view: the drawing's extents (20, 10) to (120, 80) moved by the
    // zero offset of the lower left corner, (-20, -10).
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
    frame->ImportDrawing(drawing_.string());
    ASSERT_TRUE(PumpUntil([&] { return Loaded() == drawing_.string() + ".nc"; })) << Loaded();
    EXPECT_EQ(dialogPaths_.size(), 1u);
    EXPECT_TRUE(messages.empty());
}

// Cancelled import dialogs: nothing written, nothing loaded, no message.
TEST_F(DrawingImportFrameTest, CancelKeepsThePreviousProgram)
{
    cancel_ = true;
    frame->ImportDrawing(drawing_.string());
    PumpPending();
    EXPECT_EQ(dialogPaths_.size(), 1u);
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
    for (const char* name : {"notes.txt", "empty.dxf", "truncated.dxf", "binary.dxf", "folder.dxf", "fifo.dxf"}) {
        SCOPED_TRACE(name);
        messages.clear();
        const fs::path path = folder / name;
        frame->ImportDrawing(path.string());
        PumpPending();
        EXPECT_EQ(MessagesSaying("No matching import filter found."), 1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.front().caption, "Import file");
        EXPECT_FALSE(fs::exists(path.string() + ".nc"));
        EXPECT_EQ(Loaded(), previous_);
    }
    EXPECT_TRUE(dialogPaths_.empty());
    EXPECT_EQ(frame->GetModalDepth(), 0);
}

// On a foam cutter the hot-wire dialog takes the command, also with the watcher's path;
// until it is built into the program the command says it is not available.
TEST_F(DrawingImportFrameTest, OnAFoamCutterTheHotwireBranchTakesTheCommand)
{
    TheGeneralConfig.MachineType.Set(MachineTypeFoamCutter);
    frame->ImportDrawing(drawing_.string());
    PumpPending();
    EXPECT_TRUE(Messages("This command is not available in this version."));
    EXPECT_TRUE(dialogPaths_.empty());
    EXPECT_EQ(Loaded(), previous_);
    EXPECT_EQ(frame->GetModalDepth(), 0);
}
