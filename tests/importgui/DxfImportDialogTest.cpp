// The DXF conversion's dialogs as the DXF filter runs them (RunDxfImport), on a drawing
// filled by entity calls, driven with real keys and clicks: the filter setup with its
// rights rule, the DXF import dialog's drilling group, inch, individual mode, feed ranges,
// the layer dialog from a right click and the segment editor.
#include "importgui/DXF_Import.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "import/DXF_Parser.h"
#include "coregui/NumberValidator.h"
#include "dialogsgui/ProgressDialog.h"
#include "import/DrawingJoin.h"
#include "import/PostProcessor.h"
#include "importgui/DxfDrawPanel.h"
#include "importgui/ImportSetup.h"
#include "importgui/LayerDialog.h"
#include "importgui/LayerListCtrl.h"
#include "machine/ToolTable.h"
#include "tooltablegui/SelectToolDialog.h"
#include "tooltablegui/ToolSelectCtrl.h"
#include "users/UserManagement.h"
#include "users/UserRecords.h"

#include "DialogOperator.h"
#include "ImportDialogFixture.h"
#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;

// "Parts": two contours; "Engrave": one; with drill points, "Holes": three points alone.
void FillDxfDrawing(PostProcessor& pp, bool withHoles)
{
    pp.AddLine(PPLineData(0, 0, 0, 120, 0, 0), "Parts");
    pp.AddLine(PPLineData(0, 50, 0, 120, 50, 0), "Parts");
    pp.AddLine(PPLineData(10, 10, 0, 60, 40, 0), "Engrave");
    if (withHoles)
        for (double x : {20.0, 40.0, 60.0}) pp.AddPoint(PPPointData{x, 25, 0}, "Holes", 1);
    pp.CloseAndJoin();
}

template <typename T>
T* DxfNamed(wxWindow& d, const char* name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, &d));
}

DXF_Import& Dxf(wxDialog& d) { return dynamic_cast<DXF_Import&>(d); }

DialogOperator::Finder DxfField(const char* name)
{
    return [name](wxDialog& d) { return wxWindow::FindWindowByName(name, &d); };
}

// Puts the notebook on its page (the controls of the other pages cannot be clicked).
DialogOperator::Step DxfPage(int page)
{
    return DialogOperator::Do([page](wxDialog& d) { DxfNamed<wxNotebook>(d, "ID_NOTEBOOK1")->SetSelection(page); });
}

DialogOperator::Step DxfToggle(const char* name, bool to)
{
    return DialogOperator::Click(DxfField(name),
                                 [name, to](wxDialog& d) { return DxfNamed<wxCheckBox>(d, name)->GetValue() == to; });
}

DialogOperator::Step DxfRightClickRow(long row)
{
    return RightClickListRow<LayerDialog>(row, [](wxDialog& d) { return Dxf(d).GetLayerList(); });
}

bool FeedRangeIs(wxWindow* field, double minimum, double maximum)
{
    auto* v = field ? dynamic_cast<RangeValidator<double>*>(field->GetValidator()) : nullptr;
    return v && v->GetMin() == minimum && v->GetMax() == maximum;
}

class DxfImportDialogTest : public ImportDialogFixture {
protected:
    void TearDown() override
    {
        TheUserManagement = nullptr;
        users_.reset();
        usersFile_.reset();
        ImportDialogFixture::TearDown();
    }
    // The user management of the test (the default user logged in), installed until it
    // ends.
    UserManagement& InstallUsers()
    {
        usersFile_ = std::make_unique<ParaFile>(ParaFile::KeyFile);
        users_ = std::make_unique<UserManagement>(*usersFile_);
        TheUserManagement = users_.get();
        return *users_;
    }

private:
    std::unique_ptr<ParaFile> usersFile_;
    std::unique_ptr<UserManagement> users_;
};

} // namespace

// "Settings for drilling" stands only for a drawing with drill points; the feed fields
// take 1 to 60 times the largest axis velocity.
TEST_F(DxfImportDialogTest, DrillingGroupOnlyWithDrillPoints)
{
    for (bool holes : {true, false}) {
        PostProcessor pp;
        FillDxfDrawing(pp, holes);
        DXF_Import dialog(frame_, pp);
        EXPECT_EQ(dialog.HasDrillPoints(), holes);
        auto* group = dynamic_cast<wxStaticBox*>(wxWindow::FindWindowByLabel("Settings for drilling", &dialog));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->IsShown(), holes);
        EXPECT_EQ(DxfNamed<wxWindow>(dialog, "ID_DrillZ")->IsShown(), holes);
        EXPECT_EQ(dialog.GetLayerList()->GetItemCount(), 2) << "the layer of drill points alone gets no row";
        std::string name = "kept";
        dialog.GetLayerList()->selectedRow = 2;
        EXPECT_FALSE(dialog.GetLayerList()->GetSelectedLayerName(name)) << "a stale row";
        EXPECT_EQ(name, "kept");
        dialog.GetLayerList()->selectedRow = 1;
        EXPECT_TRUE(dialog.GetLayerList()->GetSelectedLayerName(name));
        EXPECT_EQ(name, "Engrave");
        dialog.GetLayerList()->selectedRow = -1;
        for (const char* feed : {"ID_XYFeed", "ID_ZFeed", "ID_DrillFeed"})
            EXPECT_TRUE(FeedRangeIs(DxfNamed<wxWindow>(dialog, feed), 1.0, 6000.0)) << feed;

        DialogOperator op;
        op.steps = {DialogOperator::Do([&](wxDialog& d) {
                        EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, holes ? "with-holes" : "without-holes"));
                    }),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    }
}

// Inch sets the scale; individual mode switches the global fields off; "Change Segments"
// opens the segment editor; a value typed as 0 leaves "Start Conversion" in its range.
TEST_F(DxfImportDialogTest, OptionsModesAndSegmentEditor)
{
    InstallSegmentEditor();
    PostProcessor pp;
    FillDxfDrawing(pp, true);
    DXF_Import dialog(frame_, pp);
    DialogOperator op;
    op.steps.push_back(DxfPage(2));
    op.steps.push_back(DxfToggle("ID_Scale", true));
    op.steps.push_back(DxfToggle("ID_Inch", true));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_EQ(DxfNamed<wxTextCtrl>(d, "ID_ScaleValue")->GetValue(), "25.4");
        EXPECT_FALSE(DxfNamed<wxCheckBox>(d, "ID_Scale")->GetValue());
        EXPECT_EQ(pp.Scale, 25.4);
        EXPECT_EQ(DxfNamed<wxTextCtrl>(d, "ID_TEXTCTRL9")->GetValue(), "3048.0") << "X+ scaled";
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "inch"));
    }));
    op.steps.push_back(DxfToggle("ID_Inch", false));
    op.steps.push_back(DialogOperator::Do([&](wxDialog&) { EXPECT_EQ(pp.Scale, 1.0); }));

    op.steps.push_back(DxfPage(0));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        auto* mode = DxfNamed<wxRadioBox>(d, "ID_RBGlobal");
        mode->SetSelection(1);
        wxCommandEvent event(wxEVT_RADIOBOX, mode->GetId());
        event.SetEventObject(mode);
        event.SetInt(1);
        mode->ProcessWindowEvent(event);
    }));
    op.steps.push_back(DxfPage(1));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        for (const char* off : {"ID_Zdepth", "ID_Spindle", "ID_XYFeed", "ID_TopMat", "ID_ZFeed", "ID_Tool", "ID_RBDrill",
                                "ID_DrillZ", "ID_DrillFeed", "ID_DrillTool"})
            EXPECT_FALSE(DxfNamed<wxWindow>(d, off)->IsEnabled()) << off;
        EXPECT_TRUE(DxfNamed<wxWindow>(d, "ID_ZSafe")->IsEnabled());
        EXPECT_FALSE(DxfNamed<wxWindow>(d, "ID_TEXTCTRL28")->IsShown());
        EXPECT_EQ(DxfNamed<wxStaticText>(d, "ID_STATICTEXT28")->GetLabel(), "Save Z (G53)\nfor Tool change");
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "individual"));
    }));
    // The segment editor opens over the dialog and closes with its OK.
    op.steps.push_back(DialogOperator::Click(DxfField("ID_BUTTON4"),
                                             [](wxDialog& d) { return dynamic_cast<dxfDrawPanel*>(&d) != nullptr; }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_NE(dynamic_cast<DXF_Import*>(&d), nullptr);
        // Back to the global values; a feed emptied reads as 0 while typed.
        auto* mode = DxfNamed<wxRadioBox>(d, "ID_RBGlobal");
        mode->SetSelection(0);
        wxCommandEvent event(wxEVT_RADIOBOX, mode->GetId());
        event.SetEventObject(mode);
        mode->ProcessWindowEvent(event);
        DxfNamed<wxTextCtrl>(d, "ID_XYFeed")->SetValue("0");
        EXPECT_EQ(pp.Layers[0].FeedXY, 0.0);
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(op.opened, 2);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(pp.FeedXY, 1.0) << "the feed's range applies at Start Conversion";
    for (const PPLayer& l : pp.Layers) EXPECT_EQ(l.FeedXY, 1.0) << l.Name;
}

// A right click opens "Tool Settings" on the layer; OK takes the values and remembers them,
// Cancel, Escape and the close box take nothing. A layer without drill points keeps its
// drill values.
TEST_F(DxfImportDialogTest, LayerDialogFromARightClick)
{
    PostProcessor pp;
    FillDxfDrawing(pp, true);
    DXF_Import dialog(frame_, pp);
    const int parts = pp.GetLayer("Parts");
    DialogOperator op;
    op.steps.push_back(DialogOperator::Do([&](wxDialog&) {
        pp.Layers[static_cast<size_t>(parts)].DrillCycle = 83;
        pp.Layers[static_cast<size_t>(parts)].DrillPeck = 0.75;
    }));
    op.steps.push_back(DxfRightClickRow(0));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        auto& layer = dynamic_cast<LayerDialog&>(d);
        EXPECT_FALSE(layer.DrillSettingsShown()) << "Parts holds no drill points";
        EXPECT_EQ(DxfNamed<wxTextCtrl>(d, "ID_TEXTCTRL4")->GetValue(), "1000.0");
        EXPECT_TRUE(FeedRangeIs(DxfNamed<wxWindow>(d, "ID_TEXTCTRL4"), 1.0, 6000.0));
        EXPECT_TRUE(FeedRangeIs(DxfNamed<wxWindow>(d, "ID_TEXTCTRL11"), 1.0, 6000.0));
    }));
    op.steps.push_back(DialogOperator::Type(DxfField("ID_TEXTCTRL4"), "2500"));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) { EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "layer")); }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_EQ(Dxf(d).GetLayerList()->GetItemText(0, 8), "2500.0");
        const PPLayer& l = pp.Layers[static_cast<size_t>(parts)];
        EXPECT_EQ(l.FeedXY, 2500.0);
        EXPECT_EQ(l.DrillCycle, 83) << "hidden drill values are not read back";
        EXPECT_EQ(l.DrillPeck, 0.75);
        const int k = Dxf(d).Settings().FindLayerEntry("Parts");
        ASSERT_GE(k, 0);
        EXPECT_EQ(Dxf(d).Settings().Layers[static_cast<size_t>(k)].XYFeed, 2500.0);
        EXPECT_EQ(Dxf(d).Settings().Layers[static_cast<size_t>(k)].Cycle, 83);
    }));
    // Cancel, Escape and the close box after a changed value: nothing taken.
    const std::vector<DialogOperator::Step> endings = {
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
        DialogOperator::ClosingKey(DxfField("ID_TEXTCTRL4"), WXK_ESCAPE),
        DialogOperator::Do([](wxDialog& d) { d.Close(); }, true)};
    for (const DialogOperator::Step& ending : endings) {
        op.steps.push_back(DxfRightClickRow(0));
        op.steps.push_back(DialogOperator::Type(DxfField("ID_TEXTCTRL4"), "1234"));
        op.steps.push_back(ending);
        op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
            EXPECT_EQ(Dxf(d).GetLayerList()->GetItemText(0, 8), "2500.0");
            EXPECT_EQ(pp.Layers[static_cast<size_t>(parts)].FeedXY, 2500.0);
        }));
    }
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(op.opened, 5);
    EXPECT_TRUE(op.steps.empty());
}

// An emptied rapid height, the import's or a layer's, is named by OK as a value beyond the
// range is: the dialog stays with the field empty (read as 0 it would write the rapids at
// the work's zero); the layer keeps its height. An emptied top of material reads as 0.
TEST_F(DxfImportDialogTest, AnEmptiedSafeHeightIsNamedOnOk)
{
    PostProcessor pp;
    FillDxfDrawing(pp, false);
    DXF_Import dialog(frame_, pp);
    const size_t parts = static_cast<size_t>(pp.GetLayer("Parts"));
    const double layerSafe = pp.Layers[parts].SafeZ;
    DialogOperator op;
    op.boxAnswers = {wxID_OK, wxID_OK};
    const auto ok = [](wxDialog& d) { return d.FindWindow(wxID_OK); };
    wxString shownLayer = "?";
    wxString shownImport = "?";
    bool layerStayed = false;
    bool importStayed = false;
    double keptLayerSafe = -1;
    op.steps = {DxfRightClickRow(0),
                DialogOperator::Type(DxfField("ID_TEXTCTRL13"), ""),
                DialogOperator::Click(ok, [&op](wxDialog&) { return op.boxes.size() == 1; }),
                DialogOperator::Do([&](wxDialog& d) {
                    layerStayed = d.IsModal() && dynamic_cast<LayerDialog*>(&d) != nullptr;
                    shownLayer = DxfNamed<wxTextCtrl>(d, "ID_TEXTCTRL13")->GetValue();
                }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
                DialogOperator::Do([&](wxDialog&) { keptLayerSafe = pp.Layers[parts].SafeZ; }),
                DialogOperator::Type(DxfField("ID_TopMat"), ""),
                DialogOperator::Type(DxfField("ID_ZSafe"), ""),
                DialogOperator::Click(ok, [&op](wxDialog&) { return op.boxes.size() == 2; }),
                DialogOperator::Do([&](wxDialog& d) {
                    importStayed = d.IsModal();
                    shownImport = DxfNamed<wxTextCtrl>(d, "ID_ZSafe")->GetValue();
                    EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "empty-safe-z"));
                }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    ASSERT_EQ(op.boxes.size(), 2u) << "the top of material is not named";
    EXPECT_EQ(op.boxes[0].message, "G0 Z-Height: No value is given. Please enter a value from -99999.9 to 99999.9.");
    EXPECT_EQ(op.boxes[1].message, "Save Z: No value is given. Please enter a value from -99999.9 to 99999.9.");
    EXPECT_TRUE(layerStayed);
    EXPECT_TRUE(importStayed);
    EXPECT_EQ(shownLayer, "");
    EXPECT_EQ(shownImport, "");
    EXPECT_EQ(keptLayerSafe, layerSafe);
}

// The filter setup: "Setup Importfilter" only with the right; both buttons go on, the
// close box cancels; "Start Conversion" with "Save parameters" stores the settings.
TEST_F(DxfImportDialogTest, SetupRightsAndWays)
{
    UserManagement& users = InstallUsers();
    PostProcessor pp;
    FillDxfDrawing(pp, true);
    const std::string path = "/tmp/drawings/plate.dxf";

    {
        // The default user converts with the stored settings only.
        DialogOperator op;
        op.onOpen = [&](wxDialog& d) {
            auto& setup = dynamic_cast<ImportSetup&>(d);
            EXPECT_FALSE(setup.setupButton->IsEnabled());
            EXPECT_EQ(setup.layerCount->GetLabel(), "3");
            EXPECT_EQ(setup.fileName->GetValue(), path);
        };
        op.steps = {DialogOperator::Do([&](wxDialog& d) { EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "default-user")); }),
                    DialogOperator::ClosingClick(DxfField("ID_BUTTON2"))};
        EXPECT_TRUE(RunDxfImport(frame_, pp, path));
        EXPECT_EQ(op.opened, 1) << "the DXF import dialog is not shown";
        EXPECT_EQ(pp.FeedXY, 1000.0) << "the stored (here default) settings applied";
    }
    {
        DialogOperator op;
        op.steps = {DialogOperator::Do([](wxDialog& d) { d.Close(); }, true)};
        EXPECT_FALSE(RunDxfImport(frame_, pp, path)) << "the close box cancels";
        EXPECT_EQ(op.opened, 1);
    }
    users.SetCurrentUser(kUserAdministrator);
    {
        DialogOperator op;
        op.onOpen = [&](wxDialog& d) {
            if (auto* setup = dynamic_cast<ImportSetup*>(&d)) {
                EXPECT_TRUE(setup->setupButton->IsEnabled());
            }
        };
        op.steps = {DialogOperator::Do([&](wxDialog& d) { EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "administrator")); }),
                    DialogOperator::ClosingClick(DxfField("ID_BUTTON1")),
                    DialogOperator::Enter(DxfField("ID_XYFeed"), "1800"),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
        EXPECT_TRUE(RunDxfImport(frame_, pp, path));
        EXPECT_EQ(op.opened, 2);
        EXPECT_EQ(pp.FeedXY, 1800.0);
        EXPECT_NE(GuiSettingsText().find("DXF_Feedrate=1800.0"), std::string::npos) << "Save parameters is ticked";
    }
    {
        // Cancel in the DXF import dialog cancels the conversion.
        DialogOperator op;
        op.steps = {DialogOperator::ClosingClick(DxfField("ID_BUTTON1")),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
        EXPECT_FALSE(RunDxfImport(frame_, pp, path));
        EXPECT_EQ(op.opened, 2);
    }
}

// "Select Drill" works like "Select Tool": the chosen tool reaches the field, the record
// and the layers; a selection cancelled leaves them. A feed entered out of range stays as
// entered in the field and the record when the field is left.
TEST_F(DxfImportDialogTest, SelectDrillAndLeavingAField)
{
    for (int number : {5, 7}) {
        ToolRecord tool;
        tool.numT = number;
        tool.name = "drill " + std::to_string(number);
        tool.type = 1;
        GlobalToolTable.InsertOrReplace(tool);
    }
    PostProcessor pp;
    FillDxfDrawing(pp, true);
    DXF_Import dialog(frame_, pp);
    const size_t holes = static_cast<size_t>(pp.GetLayer("Holes"));
    DialogOperator op;
    op.steps.push_back(DialogOperator::Click(DxfField("ID_DrillTool"),
                                             [](wxDialog& d) { return dynamic_cast<SelectToolDialog*>(&d) != nullptr; }));
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        ToolSelectCtrl* list = dynamic_cast<SelectToolDialog&>(d).GetList();
        list->SetItemState(2, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_EQ(DxfNamed<wxTextCtrl>(d, "ID_TEXTCTRL22")->GetValue(), "7");
        EXPECT_EQ(Dxf(d).Settings().DrillTool, 7);
        EXPECT_EQ(pp.Layers[holes].DrillTool, 7);
    }));
    op.steps.push_back(DialogOperator::Click(DxfField("ID_DrillTool"),
                                             [](wxDialog& d) { return dynamic_cast<SelectToolDialog*>(&d) != nullptr; }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_EQ(DxfNamed<wxTextCtrl>(d, "ID_TEXTCTRL22")->GetValue(), "7");
        EXPECT_EQ(Dxf(d).Settings().DrillTool, 7);
    }));
    // 9000 in "Z-feed", beyond its 6000, then the focus moves on: the value stays as it was
    // entered, in the field's form, in the field and the layers (Start Conversion names it).
    op.steps.push_back(DialogOperator::Enter(DxfField("ID_ZFeed"), "9000"));
    op.steps.push_back(DialogOperator::Do([&](wxDialog&) { EXPECT_EQ(pp.Layers[0].FeedZ, 9000.0); }));
    op.steps.push_back(DialogOperator::Click(DxfField("ID_DrillZ"), [](wxDialog& d) {
        return wxWindow::FindFocus() == wxWindow::FindWindowByName("ID_DrillZ", &d);
    }));
    op.steps.push_back({[&](wxDialog& d) { return DxfNamed<wxTextCtrl>(d, "ID_ZFeed")->GetValue() == "9000.0"; }});
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_EQ(Dxf(d).Settings().ZFeed, 9000.0);
        EXPECT_EQ(pp.Layers[0].FeedZ, 9000.0);
        EXPECT_EQ(Dxf(d).GetLayerList()->GetItemText(0, 7), "9000.0");
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    GlobalToolTable.Clear();
}

// Stored individual values: a layer without a remembered entry gives one message when the
// dialog opens; the remembered layer shows its own values.
TEST_F(DxfImportDialogTest, IndividualValuesFromTheStoredSettings)
{
    GuiSettingsFile.SetValue("DXF_Individual", "1");
    GuiSettingsFile.SetValue("DXF_LAYER_Name_03", "Parts");
    GuiSettingsFile.SetValue("DXF_LAYER_XYFeed_03", "4321.5");
    PostProcessor pp;
    FillDxfDrawing(pp, true);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    DXF_Import dialog(frame_, pp);
    ASSERT_EQ(op.boxes.size(), 1u) << "Engrave has no entry; Holes holds drill points only";
    EXPECT_NE(op.boxes[0].message.find("Not all Layer could be assigned"), std::string::npos);
    EXPECT_EQ(dialog.GetLayerList()->GetItemText(0, 8), "4321.5");
    EXPECT_EQ(pp.Layers[static_cast<size_t>(pp.GetLayer("Engrave"))].FeedXY, 1000.0) << "the defaults of the opening";
    EXPECT_FALSE(DxfNamed<wxWindow>(dialog, "ID_XYFeed")->IsEnabled());
}

// The unit a drawing declares is the conversion's: the default user's "Start conversation"
// converts an inch drawing in inch; the dialog names the unit, ticks "File in in inch" with
// the scale 25.4, and the operator may choose another there. Storing the settings after
// such a drawing keeps the stored unit settings, whose "File in in inch" still holds for a
// drawing that declares no unit.
TEST_F(DxfImportDialogTest, TheDrawingsUnitIsShownAndTheStoredUnitKeepsItsMeaning)
{
    UserManagement& users = InstallUsers();
    PostProcessor pp;
    FillDxfDrawing(pp, false);
    pp.DrawingUnit = 25.4;
    const std::string path = "/tmp/drawings/inch.dxf";
    {
        DialogOperator op;
        op.steps = {DialogOperator::ClosingClick(DxfField("ID_BUTTON2"))};
        EXPECT_TRUE(RunDxfImport(frame_, pp, path));
        EXPECT_EQ(pp.Scale, 25.4) << "the default user converts in the drawing's unit";
    }
    users.SetCurrentUser(kUserAdministrator);
    {
        DialogOperator op;
        op.steps = {DialogOperator::ClosingClick(DxfField("ID_BUTTON1")), DxfPage(2),
                    DialogOperator::Do([&](wxDialog& d) {
                        EXPECT_EQ(DxfNamed<wxStaticText>(d, "ID_DrawingUnit")->GetLabel(),
                                  "Drawing unit: inch (declared in the drawing)");
                        EXPECT_TRUE(DxfNamed<wxCheckBox>(d, "ID_Inch")->GetValue());
                        EXPECT_EQ(DxfNamed<wxTextCtrl>(d, "ID_ScaleValue")->GetValue(), "25.4");
                        EXPECT_EQ(pp.Scale, 25.4);
                        EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "drawing-unit"));
                    }),
                    // The operator knows better: the drawing is in millimetres.
                    DxfToggle("ID_Inch", false),
                    DialogOperator::Do([&](wxDialog& d) {
                        EXPECT_EQ(DxfNamed<wxTextCtrl>(d, "ID_ScaleValue")->GetValue(), "1.0");
                        EXPECT_EQ(pp.Scale, 1.0);
                    }),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
        EXPECT_TRUE(RunDxfImport(frame_, pp, path));
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(pp.Scale, 1.0);
        EXPECT_NE(GuiSettingsText().find("DXF_Inch=0"), std::string::npos) << GuiSettingsText();
    }
    // Stored "File in in inch": a drawing that declares no unit is converted in inch, one
    // in cm in cm, and storing after the latter keeps "File in in inch".
    DxfImportParams stored;
    stored.SetDefaults();
    stored.Inch = 1;
    stored.ScaleValue = 25.4;
    ASSERT_TRUE(DXF_Import::Config(stored, GuiSettingsFile));
    for (const double unit : {0.0, 10.0}) {
        SCOPED_TRACE(unit);
        pp.DrawingUnit = unit;
        DialogOperator op;
        op.steps = {DialogOperator::ClosingClick(DxfField("ID_BUTTON1")),
                    DialogOperator::Do([&](wxDialog& d) {
                        EXPECT_EQ(DxfNamed<wxStaticText>(d, "ID_DrawingUnit")->GetLabel(),
                                  unit > 0 ? "Drawing unit: cm (declared in the drawing)"
                                           : "Drawing unit: not declared in the drawing");
                    }),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
        EXPECT_TRUE(RunDxfImport(frame_, pp, path));
        EXPECT_EQ(pp.Scale, unit > 0 ? unit : 25.4);
        EXPECT_NE(GuiSettingsText().find("DXF_Inch=1"), std::string::npos) << GuiSettingsText();
        EXPECT_NE(GuiSettingsText().find("DXF_ScaleValue=25.4"), std::string::npos) << GuiSettingsText();
    }
}

// The first dialog, which every operator gets, tells the unit the drawing is taken in
// (declared, declared and not taken, or the stored one) and the size of the result in mm;
// the setup dialog shows the scale in force: "Scale" ticked with the metre's 1000.
TEST_F(DxfImportDialogTest, TheFirstDialogTellsTheUnitAndTheSizeAndTheSetupTheScaleInForce)
{
    UserManagement& users = InstallUsers();
    users.SetCurrentUser(kUserAdministrator);
    DxfImportParams stored;
    stored.SetDefaults();
    stored.Inch = 1;
    stored.ScaleValue = 25.4;
    ASSERT_TRUE(DXF_Import::Config(stored, GuiSettingsFile));
    const struct {
        int declared;
        double unitMm;
        const char* unit;
        const char* size;
        bool scaleTicked;
        const char* scaleValue;
    } cases[] = {
        {6, 1000.0, "Drawing unit: m (declared in the drawing)", "Size of the result: 120000.000 x 50000.000 mm", true,
         "1000.0"},
        {20, 0.0,
         "Drawing unit: parsec (declared in the drawing, not taken: the unit set here is used); taken in inch as set",
         "Size of the result: 3048.000 x 1270.000 mm", false, "25.4"},
        {0, 0.0, "Drawing unit: not declared in the drawing; taken in inch as set",
         "Size of the result: 3048.000 x 1270.000 mm", false, "25.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        PostProcessor pp;
        FillDxfDrawing(pp, false);
        pp.DeclaredUnit = c.declared;
        pp.DrawingUnit = c.unitMm;
        DialogOperator op;
        op.steps = {DialogOperator::Do([&](wxDialog& d) {
                        auto& setup = dynamic_cast<ImportSetup&>(d);
                        EXPECT_EQ(setup.drawingUnit->GetLabel().utf8_string(), c.unit);
                        EXPECT_EQ(setup.resultSize->GetLabel().utf8_string(), c.size);
                        EXPECT_GE(setup.GetClientSize().x, setup.drawingUnit->GetBestSize().x) << "not cut off";
                        if (c.declared == 6) {
                            EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "setup-unit"));
                        }
                    }),
                    DialogOperator::ClosingClick(DxfField("ID_BUTTON1")), DxfPage(2),
                    DialogOperator::Do([&](wxDialog& d) {
                        EXPECT_EQ(DxfNamed<wxCheckBox>(d, "ID_Scale")->GetValue(), c.scaleTicked);
                        EXPECT_EQ(DxfNamed<wxTextCtrl>(d, "ID_ScaleValue")->GetValue(), c.scaleValue);
                    }),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
        EXPECT_FALSE(RunDxfImport(frame_, pp, "/tmp/drawings/unit.dxf"));
        EXPECT_TRUE(op.steps.empty());
    }
}

// A drawing that declares no unit is joined at the unit the import takes it in: taken in
// inch in the dialog, its ends 0.008 inch (0.2 mm) apart no longer meet, and the segment
// editor and the program get two contours; back in millimetres, one.
TEST_F(DxfImportDialogTest, TheDrawingIsJoinedAnewInTheUnitTheDialogSets)
{
    UserManagement& users = InstallUsers();
    users.SetCurrentUser(kUserAdministrator);
    TempDir dir;
    const auto line = [](double x1, double x2) {
        return "0\nLINE\n8\nParts\n10\n" + std::to_string(x1) + "\n20\n0\n30\n0\n11\n" + std::to_string(x2) +
               "\n21\n0\n31\n0\n";
    };
    const std::string path =
        dir.Write("unitless.dxf", "0\nSECTION\n2\nENTITIES\n" + line(0, 1) + line(1.008, 2) + "0\nENDSEC\n0\nEOF\n").string();
    DXF_Parser parser(path);
    ASSERT_EQ(parser.Detect(), 100);
    PostProcessor& pp = parser.GetPostProcessor();
    const auto contours = [&pp] { return pp.Layers.at(0).Segments.size(); };
    ASSERT_EQ(contours(), 1u) << "0.008 mm apart: one contour";
    // The box is ticked at the click; the join at the new size ends after it, beside the
    // window.
    const auto joinedAt = [&pp](double scale) -> DialogOperator::Step {
        return {[&pp, scale](wxDialog&) { return pp.Tolerance == PostProcessor::JoinToleranceMm / scale; }};
    };
    DialogOperator op;
    op.steps = {DialogOperator::ClosingClick(DxfField("ID_BUTTON1")), DxfPage(2), DxfToggle("ID_Inch", true),
                joinedAt(25.4),
                DialogOperator::Do([&](wxDialog& d) {
                    EXPECT_EQ(pp.Scale, 25.4);
                    EXPECT_EQ(contours(), 2u) << "0.2 mm apart";
                    EXPECT_EQ(Dxf(d).GetLayerList()->GetItemCount(), 1);
                }),
                DxfToggle("ID_Inch", false), joinedAt(1.0),
                DialogOperator::Do([&](wxDialog&) { EXPECT_EQ(contours(), 1u); }), DxfToggle("ID_Inch", true),
                joinedAt(25.4), DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
    EXPECT_TRUE(RunDxfImport(frame_, pp, path));
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(contours(), 2u);
}

namespace {

// A DXF drawing of `entities` on layer "Parts", without a unit, written as `name`.
std::string DxfFile(TempDir& dir, const std::string& name, const std::string& entities)
{
    return dir.Write(name, "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n").string();
}

std::string DxfLine(double x1, double y1, double x2, double y2)
{
    return "0\nLINE\n8\nParts\n10\n" + std::to_string(x1) + "\n20\n" + std::to_string(y1) + "\n30\n0\n11\n" +
           std::to_string(x2) + "\n21\n" + std::to_string(y2) + "\n31\n0\n";
}

// A square of four lines from (x, y), `side` long.
std::string DxfSquare(double x, double y, double side)
{
    return DxfLine(x, y, x + side, y) + DxfLine(x + side, y, x + side, y + side) +
           DxfLine(x + side, y + side, x, y + side) + DxfLine(x, y + side, x, y);
}

// The segment editor's list: selects a row as a click does.
DialogOperator::Step EditorRow(long row)
{
    return DialogOperator::Do([row](wxDialog& d) {
        auto* list = dynamic_cast<dxfDrawPanel&>(d).List();
        for (long r = 0; r < list->GetItemCount(); ++r) list->SetItemState(r, 0, wxLIST_STATE_SELECTED);
        list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    });
}

// Done once the drawing is joined at `scale` (its ends meet within 0.01 mm there).
DialogOperator::Step JoinedAt(const PostProcessor& pp, double scale)
{
    return {[&pp, scale](wxDialog&) { return pp.Tolerance == PostProcessor::JoinToleranceMm / scale; }};
}

// Leaves the scale field for the lead-in text; done once the drawing is joined at `scale`.
DialogOperator::Step LeaveScaleField(const PostProcessor& pp, double scale)
{
    return DialogOperator::Click(DxfField("ID_Leadin"), [&pp, scale](wxDialog&) {
        return pp.Tolerance == PostProcessor::JoinToleranceMm / scale;
    });
}

} // namespace

// The segment editor's edits survive a unit and a scale change: a square switched off, one
// with its own depth, feed and tool, one moved first stay so when "File in in inch" is
// ticked and when the scale 2 is typed and taken; the program cuts them so.
TEST_F(DxfImportDialogTest, TheSegmentEditorsEditsSurviveAUnitAndAScaleChange)
{
    InstallSegmentEditor();
    UserManagement& users = InstallUsers();
    users.SetCurrentUser(kUserAdministrator);
    TempDir dir;
    const std::string path = DxfFile(dir, "squares.dxf", DxfSquare(0, 0, 10) + DxfSquare(20, 0, 10) + DxfSquare(40, 0, 10));
    DXF_Parser parser(path);
    ASSERT_EQ(parser.Detect(), 100);
    PostProcessor& pp = parser.GetPostProcessor();
    ASSERT_EQ(pp.Layers.at(0).Segments.size(), 3u);
    // The edits as the contours hold them: off, own values, and the moved copy first.
    const auto expectEdits = [&pp](const char* when) {
        SCOPED_TRACE(when);
        const std::vector<PPSegment>& s = pp.Layers.at(0).Segments;
        ASSERT_EQ(s.size(), 4u);
        EXPECT_TRUE(s[0].Valid);
        EXPECT_EQ(s[0].Elements.front().Start.X, 40.0) << "the third square, moved first";
        EXPECT_FALSE(s[1].Valid) << "the first square, switched off";
        EXPECT_EQ(s[1].Elements.front().Start.X, 0.0);
        EXPECT_TRUE(s[2].Valid && s[2].HasOwnTool);
        EXPECT_EQ(s[2].StartPoint.y, -3.0);
        EXPECT_EQ(s[2].StartPoint.z, 123.0);
        EXPECT_EQ(s[2].Tool, 2);
        EXPECT_FALSE(s[3].Valid) << "the third square where it was";
    };
    const auto field = [](const char* name) {
        return [name](wxDialog& d) { return wxWindow::FindWindowByName(name, &d); };
    };
    DialogOperator op;
    op.steps = {DialogOperator::ClosingClick(DxfField("ID_BUTTON1")),
                DialogOperator::Click(DxfField("ID_BUTTON4"), [](wxDialog& d) { return dynamic_cast<dxfDrawPanel*>(&d) != nullptr; }),
                EditorRow(0),
                DialogOperator::Click(field("ID_CHECKBOX1"), [&pp](wxDialog&) { return !pp.Layers[0].Segments[0].Valid; }),
                EditorRow(1),
                DialogOperator::Click(field("ID_CHECKBOX2"), [&pp](wxDialog&) { return pp.Layers[0].Segments[1].HasOwnTool; }),
                DialogOperator::Enter(field("ID_TEXTCTRL1"), "-3"),
                DialogOperator::KeyMovesFocus(field("ID_TEXTCTRL1"), WXK_RETURN, field("ID_TEXTCTRL2")),
                DialogOperator::Type(field("ID_TEXTCTRL2"), "123"),
                DialogOperator::KeyMovesFocus(field("ID_TEXTCTRL2"), WXK_RETURN, field("ID_TEXTCTRL3")),
                DialogOperator::Type(field("ID_TEXTCTRL3"), "2"),
                DialogOperator::KeyMovesFocus(field("ID_TEXTCTRL3"), WXK_RETURN, field("ID_TEXTCTRL1")),
                EditorRow(2),
                DialogOperator::Click(field("ID_BUTTON2"), [&pp](wxDialog&) { return pp.Layers[0].Segments.size() == 4; }),
                DialogOperator::Do([&](wxDialog& d) {
                    expectEdits("in the editor");
                    EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "edits-made"));
                }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
                DxfPage(2),
                DxfToggle("ID_Inch", true),
                JoinedAt(pp, 25.4),
                DialogOperator::Do([&](wxDialog&) { expectEdits("in inch"); }),
                DialogOperator::Type(DxfField("ID_ScaleValue"), "2"),
                DialogOperator::Do([&](wxDialog&) {
                    EXPECT_EQ(pp.Scale, 2.0);
                    EXPECT_EQ(pp.Tolerance, PostProcessor::JoinToleranceMm / 25.4) << "typed, not yet taken";
                })};
    op.steps.push_back(LeaveScaleField(pp, 2.0));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        expectEdits("at the scale 2");
        EXPECT_TRUE(op.boxes.empty()) << "nothing to ask: every edit is carried";
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "edits-kept-at-scale-2"));
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    ASSERT_TRUE(RunDxfImport(frame_, pp, path));
    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    ASSERT_TRUE(pp.WriteNcFile(path, false, 0));
    const std::string program = dir.Read("squares.dxf.nc");
    // At the scale 2 from the lower left corner: the squares at X 0..20, 40..60, 80..100.
    EXPECT_EQ(program.find(" X0.0000"), std::string::npos) << "the square switched off is not cut\n" << program;
    EXPECT_NE(program.find("G1 Z-3.0000"), std::string::npos) << program;
    EXPECT_NE(program.find(" F123"), std::string::npos) << program;
    EXPECT_NE(program.find("T2"), std::string::npos) << program;
    EXPECT_LT(program.find(" X80.0000"), program.find(" X40.0000")) << "the square moved first is cut first\n" << program;
}

// An edit the new size cannot carry is asked about before it is lost: two lines 0.02 apart
// join at the scale 0.1, and the one switched off would go with the other. No keeps the size
// the edit was made at; Yes takes the new size, one contour cut whole. Two untouched lines
// that join as well are no question.
TEST_F(DxfImportDialogTest, AnEditTheNewSizeCannotCarryIsAskedAboutFirst)
{
    InstallSegmentEditor();
    UserManagement& users = InstallUsers();
    users.SetCurrentUser(kUserAdministrator);
    TempDir dir;
    const std::string path = DxfFile(dir, "lines.dxf",
                                     DxfLine(0, 0, 10, 0) + DxfLine(10.02, 0, 20, 0) + DxfLine(0, 10, 10, 10) +
                                         DxfLine(10.02, 10, 20, 10));
    DXF_Parser parser(path);
    ASSERT_EQ(parser.Detect(), 100);
    PostProcessor& pp = parser.GetPostProcessor();
    ASSERT_EQ(pp.Layers.at(0).Segments.size(), 4u);
    DialogOperator op;
    op.boxAnswers = {wxID_NO, wxID_YES};
    op.steps = {DialogOperator::ClosingClick(DxfField("ID_BUTTON1")),
                DialogOperator::Click(DxfField("ID_BUTTON4"), [](wxDialog& d) { return dynamic_cast<dxfDrawPanel*>(&d) != nullptr; }),
                EditorRow(0),
                DialogOperator::Click([](wxDialog& d) { return wxWindow::FindWindowByName("ID_CHECKBOX1", &d); },
                                      [&pp](wxDialog&) { return !pp.Layers[0].Segments[0].Valid; }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
                DxfPage(2),
                DialogOperator::Type(DxfField("ID_ScaleValue"), "0.1"),
                DialogOperator::Click(DxfField("ID_Leadin"), [&op](wxDialog&) { return op.boxes.size() == 1; }),
                DialogOperator::Do([&](wxDialog& d) {
                    const std::string& asked = op.boxes[0].message;
                    EXPECT_NE(asked.find("Layer \"Parts\", segment 0: switched off"), std::string::npos) << asked;
                    EXPECT_EQ(asked.find("segment 2"), std::string::npos) << "untouched contours are no question\n" << asked;
                    EXPECT_EQ(asked.find("segment 3"), std::string::npos) << asked;
                }),
                {[&](wxDialog& d) { return DxfNamed<wxTextCtrl>(d, "ID_ScaleValue")->GetValue() == "1.0"; }},
                DialogOperator::Do([&](wxDialog& d) {
                    EXPECT_EQ(pp.Scale, 1.0) << "No keeps the size the edit was made at";
                    ASSERT_EQ(pp.Layers[0].Segments.size(), 4u);
                    EXPECT_FALSE(pp.Layers[0].Segments[0].Valid);
                    EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "kept-old-size"));
                }),
                DialogOperator::Type(DxfField("ID_ScaleValue"), "0.1"),
                LeaveScaleField(pp, 0.1),
                DialogOperator::Do([&](wxDialog&) {
                    EXPECT_EQ(op.boxes.size(), 2u);
                    ASSERT_EQ(pp.Layers[0].Segments.size(), 2u) << "each pair one contour";
                    for (const PPSegment& s : pp.Layers[0].Segments) EXPECT_TRUE(s.Valid && !s.HasOwnTool);
                }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
    ASSERT_TRUE(RunDxfImport(frame_, pp, path));
    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    EXPECT_TRUE(op.boxAnswers.empty());
}

// The conversion cuts the drawing the dialog shows. A drawing saved anew while its dialog
// is open (a 10 mm square become one of 20 mm) is not taken behind the operator's back, also
// not when the unit changes: "Start Conversion" tells the operator, shows the new drawing
// and writes nothing; started again, the program cuts what the dialog shows. Caught half
// written, the file is named as unreadable and the dialog stays with the drawing as read.
TEST_F(DxfImportDialogTest, ADrawingSavedAnewUnderTheDialogIsShownBeforeAnythingIsWritten)
{
    UserManagement& users = InstallUsers();
    users.SetCurrentUser(kUserAdministrator);
    TempDir dir;
    const std::string path = DxfFile(dir, "square.dxf", DxfSquare(30, 30, 10));
    DXF_Parser parser(path);
    ASSERT_EQ(parser.Detect(), 100);
    PostProcessor& pp = parser.GetPostProcessor();
    const auto sizeX = [](wxDialog& d) { return DxfNamed<wxTextCtrl>(d, "ID_TEXTCTRL13")->GetValue(); };
    DialogOperator op;
    op.boxAnswers = {wxID_OK, wxID_OK};
    op.steps = {DialogOperator::ClosingClick(DxfField("ID_BUTTON1")),
                DialogOperator::Do([&](wxDialog& d) {
                    EXPECT_EQ(sizeX(d), "10.0");
                    // Half written: the drawing's end is missing yet.
                    const std::string half = dir.Read("square.dxf");
                    dir.Write("square.dxf", half.substr(0, half.size() / 2));
                }),
                DialogOperator::Click([](wxDialog& d) { return d.FindWindow(wxID_OK); },
                                      [&op](wxDialog&) { return op.boxes.size() == 1; }),
                DialogOperator::Do([&](wxDialog& d) {
                    EXPECT_NE(op.boxes[0].message.find("cannot be read now"), std::string::npos) << op.boxes[0].message;
                    EXPECT_EQ(sizeX(d), "10.0") << "the drawing as read";
                    // Saved anew as a drawing program saves: a new file put in its place.
                    DxfFile(dir, "square.dxf.new", DxfSquare(30, 30, 20));
                    std::filesystem::rename(dir.Path() / "square.dxf.new", path);
                }),
                DxfPage(2),
                DxfToggle("ID_Inch", true),
                DxfToggle("ID_Inch", false),
                DialogOperator::Click([](wxDialog& d) { return d.FindWindow(wxID_OK); },
                                      [&op](wxDialog&) { return op.boxes.size() == 2; }),
                DialogOperator::Do([&](wxDialog& d) {
                    EXPECT_NE(op.boxes[1].message.find("has changed since it was read"), std::string::npos)
                        << op.boxes[1].message;
                    EXPECT_EQ(sizeX(d), "20.0") << "the dialog shows the drawing as it is now";
                    EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "drawing-read-again"));
                }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
    ASSERT_TRUE(RunDxfImport(frame_, pp, path));
    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    ASSERT_TRUE(pp.WriteNcFile(path, false, 0));
    // From the lower left corner of what the dialog showed: a square from 0 to 20.
    const std::string program = dir.Read("square.dxf.nc");
    EXPECT_NE(program.find(" X20.0000"), std::string::npos) << program;
    EXPECT_NE(program.find(" Y20.0000"), std::string::npos) << program;
    EXPECT_EQ(program.find(" X10.0000"), std::string::npos) << program;
    EXPECT_EQ(program.find(" X30.0000"), std::string::npos) << program;
}

namespace {

// A drawing whose join at another size runs until it is stopped, or 10 s at most.
class SlowJoinSource : public DrawingSource {
public:
    double JoinedAtScale() const override { return joined_; }
    JoinWork JoinWorkAt(double scale) const override
    {
        if (scale == joined_) return {};
        ++joins;
        return [](JoinControl& control) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (int permille = 0; !control.StopAsked() && std::chrono::steady_clock::now() < end; ++permille) {
                control.Report(permille % 1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return JoinedPieces();
        };
    }
    void JoinedAt(double scale) override { joined_ = scale; }
    OnDisk DrawingOnDisk() const override { return OnDisk::Same; }
    bool ReadAgain(std::string&) override { return false; }
    mutable int joins = 0;

private:
    double joined_ = 1.0;
};

ProgressDialog* ShownProgress()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* progress = dynamic_cast<ProgressDialog*>(w); progress && progress->IsShown()) return progress;
    return nullptr;
}

} // namespace

// Typing a scale joins nothing; taken, the drawing is joined off the window's thread: the
// window's timers run and it paints meanwhile, a long join shows its progress, and Abort
// keeps the size the contours are joined at.
TEST_F(DxfImportDialogTest, ALongJoinRunsBesideTheWindowWithItsProgressAndAbortKeepsTheSize)
{
    PostProcessor pp;
    FillDxfDrawing(pp, false);
    SlowJoinSource source;
    pp.Source = &source;
    DXF_Import dialog(frame_, pp);
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&ticks](wxTimerEvent&) { ++ticks; });
    timer.Start(20);
    int ticksAtProgress = 0;
    DialogOperator op;
    op.steps = {DxfPage(2), DialogOperator::Type(DxfField("ID_ScaleValue"), "3"),
                DialogOperator::Do([&](wxDialog&) {
                    EXPECT_EQ(source.joins, 0) << "typing joins nothing";
                    EXPECT_EQ(pp.Scale, 3.0);
                }),
                DialogOperator::Click(DxfField("ID_Leadin"), [](wxDialog&) { return ShownProgress() != nullptr; }),
                DialogOperator::Do([&](wxDialog& d) {
                    ticksAtProgress = ticks;
                    EXPECT_FALSE(d.IsEnabled()) << "no input while the drawing is joined";
                    EXPECT_EQ(ShownProgress()->GetText(), "Joining the drawing's contours at the size taken...");
                    EXPECT_TRUE(SaveScreenshotIn(ShownProgress(), pictures_, "join-progress"));
                }),
                {[&](wxDialog&) { return ticks > ticksAtProgress + 5; }},
                DialogOperator::Click([](wxDialog&) -> wxWindow* {
                    ProgressDialog* progress = ShownProgress();
                    return progress ? progress->FindWindow(wxID_CANCEL) : nullptr;
                }, [](wxDialog& d) { return DxfNamed<wxTextCtrl>(d, "ID_ScaleValue")->GetValue() == "1.0"; }),
                DialogOperator::Do([&](wxDialog& d) {
                    EXPECT_EQ(ShownProgress(), nullptr);
                    EXPECT_TRUE(d.IsEnabled());
                    EXPECT_EQ(pp.Scale, 1.0) << "the size the contours are joined at";
                    EXPECT_EQ(source.JoinedAtScale(), 1.0);
                }),
                // The operator goes on in the field the scale was left for.
                {[](wxDialog& d) { return wxWindow::FindFocus() == wxWindow::FindWindowByName("ID_Leadin", &d); }},
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    EXPECT_EQ(source.joins, 1);
}
