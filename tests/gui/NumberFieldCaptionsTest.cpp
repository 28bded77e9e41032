// Every number field of every dialog is named by its caption when OK refuses its value:
// each dialog with number fields is made as the program makes it, and the caption of each
// field (FieldCaption, what the refusal puts before the value) is read: none may be empty,
// whatever order the dialog made its labels and fields in.
#include "camgui/BMP_Import.h"
#include "camgui/ImageParser.h"
#include "configgui/ConfigDialog.h"
#include "coregui/NumberValidator.h"
#include "dialogsgui/AskDialogPresenter.h"
#include "dialogsgui/AskMsgDialog.h"
#include "dialogsgui/GUISettings.h"
#include "dialogsgui/HotKeyDialog.h"
#include "dialogsgui/IoAssignDialog.h"
#include "dialogsgui/RunFromDialog.h"
#include "hwsetupgui/CalibPwmDialog.h"
#include "hwsetupgui/DeviceDialog.h"
#include "hwsetupgui/ModbusDialog.h"
#include "hwsetupgui/RegisterDialog.h"
#include "hwsetupgui/StepCalcDlg.h"
#include "import/PostProcessor.h"
#include "importgui/DXF_Import.h"
#include "importgui/HPGL_Import.h"
#include "importgui/ImportConstruCam.h"
#include "importgui/LayerDialog.h"
#include "importgui/StiftDialog.h"
#include "input/Hotkeys.h"
#include "interpreter/AskPrompt.h"
#include "runctlgui/CoordDialog.h"
#include "runctlgui/MatrixDialog.h"
#include "runctlgui/OffsetDialog.h"
#include "tooltablegui/ToolDialog.h"
#include "tooltablegui/ToolOvrFSDialog.h"
#include "tooltablegui/TrajectoryDialog.h"

#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The number fields inside the window, in the order of the window tree; a field the dialog
// hides (a row of an axis the machine lacks) is left out.
void CollectNumberFields(wxWindow* window, std::vector<wxTextCtrl*>& fields)
{
    // Depth first: a child is tested before its own children, so fields come out parent before
    // descendant and siblings in the order they were added. The window passed in is not tested
    // itself.
    for (wxWindow* child : window->GetChildren()) {
        // IsShown reads the field's own flag, not that of its parents. That matters because the
        // dialogs here are never shown: a test for being visible on screen would drop every field.
        // A text control without a validator gives a null pointer, which the cast passes on as
        // null, so it is skipped.
        if (auto* field = wxDynamicCast(child, wxTextCtrl))
            if (field->IsShown() && dynamic_cast<NumberValidator*>(field->GetValidator())) fields.push_back(field);
        // The descent does not depend on the test above, so fields nested in panels or pages are
        // reached too, even below a hidden parent.
        CollectNumberFields(child, fields);
    }
}

using NumberFieldCaptionsTest = Corvanto2FrameTest;

} // namespace

// Builds the dialogs one after another without showing them. The objects declared before the table
// are captured by reference in its factories, so they have to be declared ahead of it and stay
// alive through the loop.
TEST_F(NumberFieldCaptionsTest, EveryNumberFieldOfEveryDialogHasItsCaption)
{
    PostProcessor drawing;
    const std::string png = (root_.Path() / "picture.png").string();
    // The bitmap import is given a parsed picture, so a real 30 x 20 image is written to disk
    // first. ASSERT ends the test here if the file cannot be written, before a dialog is made on
    // it.
    ASSERT_TRUE(wxImage(30, 20).SaveFile(png, wxBITMAP_TYPE_PNG));
    ImageParser picture(png);
    ASSERT_EQ(picture.Detect(), 100);
    AskPrompt question(AskPrompt::KindMulti, "Clamp", "Values");
    for (const char* letter : {"A", "B", "C"}) question.AddField(letter, false);
    ToolRecord tool;
    tool.numT = 1;
    Hotkeys hotkeys;
    // std::function lets factories with and without captures share one table, each returning its
    // dialog as a wxDialog pointer. A new dialog with number fields needs a row here to be
    // checked.
    const struct {
        const char* name;
        std::function<wxDialog*(wxWindow*)> make;
    } dialogs[] = {
        {"machine configuration", [](wxWindow* p) { return new ConfigDialog(p); }},
        {"HPGL import", [](wxWindow* p) { return new HPGL_Import(p); }},
        {"DXF import", [&](wxWindow* p) { return new DXF_Import(p, drawing); }},
        {"DXF layer", [](wxWindow* p) { return new LayerDialog(p); }},
        {"HPGL pen", [](wxWindow* p) { return new StiftDialog(p); }},
        {"ConstruCam import", [](wxWindow* p) { return new ImportConstruCam(p); }},
        {"bitmap import", [&](wxWindow* p) { return new BMP_Import(p, &picture); }},
        {"tool data", [&](wxWindow* p) { return new ToolDialog(p, tool); }},
        {"tool F and S", [](wxWindow* p) { return new ToolOvrFSDialog(p); }},
        {"trajectory", [](wxWindow* p) { return new TrajectoryDialog(p); }},
        {"resume program", [](wxWindow* p) { return new RunFromDialog(p); }},
        {"GUI settings", [](wxWindow* p) { return new GUISettings(p); }},
        {"hotkeys", [&](wxWindow* p) { return new HotKeyDialog(p, nullptr, &hotkeys); }},
        {"I/O assignment", [](wxWindow* p) { return new IoAssignDialog(p); }},
        {"question", [&](wxWindow* p) {
             auto* d = new AskMsgDialog(p);
             // The fields come from the prompt, so they are built after the constructor and before
             // the dialog is handed to the loop.
             AskDialogPresenter::BuildFields(*d, question);
             return d;
         }},
        {"PWM calibration", [](wxWindow* p) { return new CalibPwmDialog(p); }},
        {"Modbus", [](wxWindow* p) { return new ModbusDialog(p); }},
        {"Modbus device", [](wxWindow* p) { return new DeviceDialog(p); }},
        {"Modbus register", [](wxWindow* p) { return new RegisterDialog(p); }},
        {"step calculator", [](wxWindow* p) { return new StepCalcDlg(p); }},
        {"set coordinate", [](wxWindow* p) { return new CoordDialog(p); }},
        {"compensation matrix", [](wxWindow* p) { return new MatrixDialog(p); }},
        {"offsets", [](wxWindow* p) { return new OffsetDialog(p); }},
    };
    for (const auto& entry : dialogs) {
        // Adds the dialog's name to each failure reported in this pass.
        SCOPED_TRACE(entry.name);
        wxDialog* dialog = entry.make(frame);
        std::vector<wxTextCtrl*> fields;
        CollectNumberFields(dialog, fields);
        // Without this a dialog whose fields were not found would pass, as the loop below would
        // have nothing to check.
        EXPECT_FALSE(fields.empty());
        // EXPECT rather than ASSERT, so one run reports each field without a caption and still
        // gets to Destroy.
        for (const wxTextCtrl* field : fields) {
            const wxString caption = FieldCaption(field);
            EXPECT_FALSE(caption.empty()) << "a field named " << field->GetName() << " showing \""
                                          << field->GetValue() << "\" has no caption";
        }
        // wxWidgets puts off deleting a top-level window until idle time, so it is destroyed this
        // way and not with delete.
        dialog->Destroy();
    }
}
