// A SmartWOP drawing imported in the main window: File > Import Drawing takes it without a
// settings dialog, and its program comes into the code list and the 3D view. A tool
// definition that does not match the machine shows the collected message, then the failed
// tool assignment; nothing is written and the previous program stays. A drawing of
// definition layers alone loads a program without moves, without a message.
#include "MillFrameFixture.h"

#include "SmartWopToolTable.h"

#include "app/FrameIds.h"
#include "runctlgui/TextDisplay.h"
#include "view3d/GCodeGrafic.h"

#include "DialogOperator.h"

#include <wx/filedlg.h>
#include <wx/menu.h>

#include <cmath>
#include <filesystem>
#include <memory>

using namespace FrameIds;
namespace fs = std::filesystem;

namespace {

class SmartWopImportFrameTest : public MillFrameTest {
protected:
    void SetUp() override
    {
        MillFrameTest::SetUp();
        if (HasFatalFailure()) return;
        // The machine's tools 1 (5 mm) and 3 (8 mm), as the fixture drawings define them.
        tools_ = std::make_unique<ScopedSmartWopTools>(std::initializer_list<ScopedSmartWopTools::Tool>{{1, 5.0}, {3, 8.0}});
        // SmartWOP programs measure Z from the table: the table 110 below the machine's top
        // keeps their heights within the travel.
        TheMachineConfig.WorkOffsets[0] = Axes({0, 0, -110});
        ActiveMachineState.load()->SetCurrOffsetFromFile(1); // G54
        previous_ = root_.Write("jobs/before.nc", "%\nG0 X0 Y0 Z5\nG1 Z0 F600\nG1 X1 Y1\nM30\n").string();
        frame->LoadNcFile(previous_, "");
        EXPECT_TRUE(PumpUntil([&] { return Loaded() == previous_; }));
    }
    void TearDown() override
    {
        MillFrameTest::TearDown();
        tools_.reset();
    }

    std::string Drawing(const std::string& name)
    {
        const fs::path target = root_.Path() / "drawings" / name;
        fs::create_directories(target.parent_path());
        fs::copy_file(TestDataPath("import/smartwop/" + name), target, fs::copy_options::overwrite_existing);
        return target.string();
    }
    std::string Loaded() { return frame->GetParser().GetFileName(); }

    std::unique_ptr<ScopedSmartWopTools> tools_;
    std::string previous_;
};

} // namespace

TEST_F(SmartWopImportFrameTest, TheSingleToolDrawingLoadsWithoutASettingsDialog)
{
    const std::string drawing = Drawing("single.dxf");
    DialogOperator op;
    std::vector<std::string> titles;
    op.onOpen = [&](wxDialog& d) { titles.push_back(d.GetTitle().utf8_string() + "|" + wxString(d.GetClassInfo()->GetClassName()).utf8_string()); };
    op.steps.push_back(DialogOperator::Do([drawing](wxDialog& d) {
        d.Raise();
        wxUIActionSimulator().Text(drawing.c_str());
    }));
    op.steps.push_back(DialogOperator::ClosingKey(nullptr, WXK_RETURN));
    wxCommandEvent command(wxEVT_MENU, ID_MENU_IMPORT_DRAWING);
    frame->ProcessWindowEvent(command);
    ASSERT_TRUE(PumpUntil([&] { return Loaded() == drawing + ".nc"; }, std::chrono::seconds(20))) << Loaded();
    for (const std::string& t : titles) EXPECT_NE(t.find("wxFileDialog"), std::string::npos) << "the file chooser only: " << t;
    EXPECT_TRUE(messages.empty()) << messages.front().text;

    TextDisplay* list = frame->GetCodeList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() > 20; }));
    EXPECT_EQ(list->GetItemText(0).utf8_string(), "(Corvanto2 Import Filter)");
    // The cut in the 3D view: the rectangle (0, 0) to (100, 60) of the drawing.
    Point3D min, max;
    EXPECT_TRUE(PumpUntil([&] {
        frame->GetView()->GetExtents(min, max);
        return std::abs(max.x - min.x - 100.0) < 1e-6 && std::abs(max.y - min.y - 60.0) < 1e-6;
    })) << "the path drawn: " << max.x - min.x << " x " << max.y - min.y;
    EXPECT_EQ(frame->GetModalDepth(), 0);
    SaveScreenshot(frame, "smartwop-loaded");
}

TEST_F(SmartWopImportFrameTest, AWrongDiameterIsShownAndThePreviousProgramStays)
{
    const std::string drawing = Drawing("wrong-diameter.dxf");
    DialogOperator op; // a dialog that opened would fail the test
    frame->ImportDrawing(drawing);
    PumpPending();
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_EQ(messages[0].text, "Tool 3: erwartet 6.000 mm - vorhanden: 8.000 mm\n");
    EXPECT_EQ(messages[1].text, "Werkzeug: 3 Fehler bei der Zuweisung.");
    EXPECT_FALSE(fs::exists(drawing + ".nc"));
    EXPECT_EQ(Loaded(), previous_);
    EXPECT_EQ(op.opened, 0);
}

TEST_F(SmartWopImportFrameTest, ADrawingOfDefinitionLayersLoadsAProgramWithoutMoves)
{
    const std::string drawing = Drawing("definitions.dxf");
    DialogOperator op;
    frame->ImportDrawing(drawing);
    ASSERT_TRUE(PumpUntil([&] { return Loaded() == drawing + ".nc"; })) << Loaded();
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    EXPECT_EQ(op.opened, 0);
}
