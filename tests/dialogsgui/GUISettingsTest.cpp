// "GUI-Settings" driven with real clicks and keys: the lexer rows change the settings and
// the preview at once (Cancel keeps that), Save writes the pages and the whole record
// ("GuiSettings.txt" as the golden file holds it), Cancel after moving the sliders leaves
// the file as it was, the optimisation boxes enable each other, the editor buttons and
// the two resets.
#include "dialogsgui/GUISettings.h"

#include "coregui/DontAnoyMsgBox.h"
#include "runctlgui/RichTextDisplay.h"

#include "ArgvRecorder.h"
#include "DialogOperator.h"
#include "GuiSettingsFixture.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/stc/stc.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The cast to a reference throws std::bad_cast when a step runs on some other dialog, such as the
// file dialog of the editor test, so a step can't quietly work on the wrong window.
GUISettings& SettingsOf(wxDialog& d)
{
    return dynamic_cast<GUISettings&>(d);
}

// Compares the text of the labels, not their addresses. An unknown label gives -1, and the callers
// below hand the result straight to GetLexerRow, so the label must be spelled exactly as in the
// lexer table.
int RowOf(const char* label)
{
    for (int row = 0; row < NumLexerRows; ++row)
        if (std::string(GetLexerRows()[static_cast<size_t>(row)].label) == label) return row;
    return -1;
}

// Pages count from 0. The tests put this step before they click or type on a page, because a
// notebook shows one page at a time and real input reaches only what is on the screen.
DialogOperator::Step ShowPage(int page)
{
    return DialogOperator::Do([page](wxDialog& d) { SettingsOf(d).GetNotebook()->SetSelection(page); });
}

// The colour chooser is the desktop's own window: the picker is given the colour as the
// chooser would and reports it the same way.
DialogOperator::Step PickColour(const char* row, const wxColour& colour)
{
    return DialogOperator::Do([row, colour](wxDialog& d) {
        wxColourPickerCtrl* picker = SettingsOf(d).GetLexerRow(RowOf(row)).colour;
        // SetColour changes the picker without telling anyone. Without the event made by hand
        // below, the dialog's handler would not run and neither the settings nor the preview would
        // follow.
        picker->SetColour(colour);
        wxColourPickerEvent event(picker, picker->GetId(), colour);
        picker->GetEventHandler()->ProcessEvent(event);
    });
}

// A click toggles, so the box must stand at the opposite of "on" when the step's turn comes. The
// box is looked up through the function each time, on the dialog then open, and the second
// function tells whether it has reached the wanted state.
DialogOperator::Step Tick(std::function<wxCheckBox*(GUISettings&)> box, bool on)
{
    return DialogOperator::Click([box](wxDialog& d) -> wxWindow* { return box(SettingsOf(d)); },
                                 [box, on](wxDialog& d) { return box(SettingsOf(d))->GetValue() == on; });
}

// A slider moved as the operator's drag leaves it.
DialogOperator::Step Slide(std::function<wxSlider*(GUISettings&)> slider, int position)
{
    return DialogOperator::Do([slider, position](wxDialog& d) {
        wxSlider* s = slider(SettingsOf(d));
        // SetValue sends no event either, so the slider event follows by hand. It carries the
        // slider as its object and the position as its number, so a handler finds the same value
        // in the event and in the control.
        s->SetValue(position);
        wxCommandEvent event(wxEVT_SLIDER, s->GetId());
        event.SetEventObject(s);
        event.SetInt(position);
        s->GetEventHandler()->ProcessEvent(event);
    });
}

// Both buttons are found by their standard ids, so these finders work on any dialog that uses
// wxID_OK and wxID_CANCEL, as the message box at the end of the reset test does.
const DialogOperator::Finder SaveButton = [](wxDialog& d) { return d.FindWindow(wxID_OK); };
const DialogOperator::Finder CancelButton = [](wxDialog& d) { return d.FindWindow(wxID_CANCEL); };

std::string ReadGolden(const std::string& name)
{
    // Read as binary so that line ends are compared byte for byte. A file that can't be opened
    // gives an empty string here rather than an error, and the comparison with the written
    // settings then shows it.
    std::ifstream in(TestDataPath("dialogsgui/" + name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using GUISettingsTest = GuiSettingsFixture;

} // namespace

TEST_F(GUISettingsTest, LexerRowsChangeTheSettingsAndThePreviewAtOnceAndCancelKeepsThem)
{
    // The fixture starts with a fresh record in memory only. Saving it first gives the file a
    // known content, against which the text after Cancel can be compared.
    ASSERT_TRUE(TheGuiParameters.Save(GuiSettingsFile));
    const std::string fileBefore = GuiSettingsText();
    const wxColour amber(255, 200, 0);
    GUISettings dialog(nullptr);
    // A fresh record shows its defaults: "Labels" grey and bold, "Numbers" black and italic.
    const GUISettings::LexerRowControls& labels = dialog.GetLexerRow(RowOf("Labels"));
    EXPECT_EQ(labels.label->GetValue(), "Labels");
    EXPECT_EQ(labels.colour->GetColour(), wxColour(128, 128, 128));
    EXPECT_TRUE(labels.bold->GetValue());
    EXPECT_FALSE(labels.italic->GetValue());
    const GUISettings::LexerRowControls& numbers = dialog.GetLexerRow(RowOf("Numbers"));
    EXPECT_EQ(numbers.colour->GetColour(), *wxBLACK);
    EXPECT_FALSE(numbers.bold->GetValue());
    EXPECT_TRUE(numbers.italic->GetValue());

    // The pointer is used again after ShowModal has returned. That works because the dialog lives
    // on the stack until the end of the test, and closing a modal dialog doesn't destroy its
    // controls.
    wxStyledTextCtrl* preview = dialog.GetPreview()->GetEditor();
    EXPECT_EQ(preview->GetText(), GetLexerSampleProgram());
    // ShowModal blocks until the dialog closes, so the operator and its steps must be ready before
    // it. The steps hold references to local variables of the test, which therefore have to
    // outlive the modal run.
    DialogOperator op;
    op.steps = {
        PickColour("Comments", amber),
        DialogOperator::Do([&](wxDialog&) {
            // At once: the record (with its copy) and the preview.
            EXPECT_EQ(TheGuiParameters.Color[SyntaxComment], (RgbColour{255, 200, 0}));
            // The "Comments" row writes two entries of the record: the default style takes the
            // colour of the comments along with it.
            EXPECT_EQ(TheGuiParameters.Color[SyntaxDefault], (RgbColour{255, 200, 0}));
            EXPECT_EQ(preview->StyleGetForeground(SyntaxComment), amber);
        }),
        Tick([](GUISettings& s) { return s.GetLexerRow(RowOf("Macro language")).italic; }, true),
        Tick([](GUISettings& s) { return s.GetLexerRow(RowOf("Numbers")).bold; }, true),
        DialogOperator::ClosingClick(CancelButton),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    // Steps are used up as they run. Without this check a dialog that closed early would skip the
    // expectations inside the remaining steps and the test would still look passed.
    EXPECT_TRUE(op.steps.empty());
    // A style word is 1 for italic plus 2 for bold. "Macro language" was bold and gains italic, 2
    // + 1 = 3, and its one row sets both keyword styles; "Numbers" was italic and gains bold, 1 +
    // 2 = 3.
    EXPECT_EQ(TheGuiParameters.Style[SyntaxKeyword1], 3) << "bold from before, italic ticked";
    EXPECT_EQ(TheGuiParameters.Style[SyntaxKeyword2], 3);
    EXPECT_EQ(TheGuiParameters.Style[SyntaxNumber], 3);
    EXPECT_EQ(TheGuiParameters.Color[SyntaxComment], (RgbColour{255, 200, 0})) << "Cancel keeps the lexer's changes";
    EXPECT_EQ(GuiSettingsText(), fileBefore) << "until the next save";
    EXPECT_TRUE(preview->StyleGetItalic(SyntaxKeyword1));

    // The next opening shows them.
    GUISettings again(nullptr);
    // The file still lacks the new colour at this point, so the second dialog can only have it
    // from the record in memory.
    EXPECT_EQ(again.GetLexerRow(RowOf("Comments")).colour->GetColour(), amber);
    EXPECT_EQ(again.GetPreview()->GetEditor()->StyleGetForeground(SyntaxComment), amber);
}

TEST_F(GUISettingsTest, AStyleWordOutsideTheBoxesIsReplacedAtTheFirstClick)
{
    // The boxes stand for the words 0 to 3. The dialog compares the whole word and doesn't test
    // single bits: 7 contains both 1 and 2, yet both boxes start unticked. The first click builds
    // a new word from the boxes alone, so italic gives 1 and nothing of the 7 remains.
    TheGuiParameters.Style[SyntaxTool] = 7;
    GUISettings dialog(nullptr);
    const GUISettings::LexerRowControls& tools = dialog.GetLexerRow(RowOf("Tools"));
    EXPECT_FALSE(tools.bold->GetValue());
    EXPECT_FALSE(tools.italic->GetValue());
    DialogOperator op;
    op.steps = {Tick([](GUISettings& s) { return s.GetLexerRow(RowOf("Tools")).italic; }, true),
                DialogOperator::ClosingClick(CancelButton)};
    dialog.ShowModal();
    EXPECT_EQ(TheGuiParameters.Style[SyntaxTool], 1);
}

TEST_F(GUISettingsTest, SaveWritesThePagesAndTheWholeRecord)
{
    // Deliberately no multiple of 1000, since the slider counts in thousands: 12345 shows as 12,
    // and Save writes 12 * 1000 = 12000 although nobody touched the slider.
    TheGuiParameters.PreviewMaxLines = 12345;
    ASSERT_TRUE(TheGuiParameters.Save(GuiSettingsFile));
    GUISettings dialog(nullptr);
    EXPECT_EQ(dialog.GetResolutionSlider()->GetValue(), 300);
    EXPECT_EQ(dialog.GetPreviewLinesSlider()->GetValue(), 12);
    EXPECT_EQ(dialog.GetCutModeChoice()->GetSelection(), 0);
    EXPECT_EQ(dialog.GetDelayField(1)->GetValue(), "3000");
    EXPECT_FALSE(dialog.GetResolutionSlider()->IsEnabled()) << "auto optimisation is on";

    DialogOperator op;
    op.steps = {
        PickColour("Comments", wxColour(0, 150, 250)),
        Tick([](GUISettings& s) { return s.GetLexerRow(RowOf("Macro language")).bold; }, false),
        ShowPage(1),
        // Unticking optimisation disables the auto box and the slider.
        Tick([](GUISettings& s) { return s.GetOptFlagBox(); }, false),
        DialogOperator::Do([](wxDialog& d) {
            // Only the enabled state changes here. The auto box keeps its tick while it is
            // disabled, which is why one click is enough to untick it once optimisation is on
            // again. The resolution slider needs optimisation on and auto off, so the steps have
            // to come in this order.
            EXPECT_FALSE(SettingsOf(d).GetAutoOptBox()->IsEnabled());
            EXPECT_FALSE(SettingsOf(d).GetResolutionSlider()->IsEnabled());
        }),
        Tick([](GUISettings& s) { return s.GetOptFlagBox(); }, true),
        Tick([](GUISettings& s) { return s.GetAutoOptBox(); }, false),
        DialogOperator::Do([](wxDialog& d) { EXPECT_TRUE(SettingsOf(d).GetResolutionSlider()->IsEnabled()); }),
        Slide([](GUISettings& s) { return s.GetResolutionSlider(); }, 120),
        Slide([](GUISettings& s) { return s.GetRefreshCutSlider(); }, 800),
        DialogOperator::Do([](wxDialog& d) { SettingsOf(d).GetCutModeChoice()->SetSelection(2); }),
        ShowPage(2),
        DialogOperator::Type([](wxDialog& d) -> wxWindow* { return SettingsOf(d).GetDelayField(0); }, "2500"),
        ShowPage(3),
        Tick([](GUISettings& s) { return s.GetPowerButtonBox(); }, true),
        DialogOperator::ClosingClick(SaveButton),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    // The slider counts in thousandths: 120 / 1000 = 0.12. The comparison is exact, so the stored
    // value must be the very double that 0.12 is written as.
    EXPECT_EQ(TheGuiParameters.Opt_Dist, 0.12);
    EXPECT_FALSE(TheGuiParameters.Auto_Opt);
    EXPECT_EQ(TheGuiParameters.RefreshCut, 800);
    EXPECT_EQ(TheGuiParameters.PreviewMaxLines, 12000);
    // SetSelection on the choice sends no event, so the dialog must read the control when it
    // saves. The stored mode is the index of the chosen entry.
    EXPECT_EQ(TheGuiParameters.PreviewCutMode, 2);
    EXPECT_EQ(TheGuiParameters.Tool_Delay, 2500);
    EXPECT_TRUE(TheGuiParameters.PowerButtonShow);
    // Bold was the only style of "Macro language", so unticking it leaves 2 - 2 = 0.
    EXPECT_EQ(TheGuiParameters.Style[SyntaxKeyword2], 0);
    // Compares the whole file, including settings that no step touched. A changed step, a changed
    // default or a new entry in the record therefore needs the golden file changed with it.
    EXPECT_EQ(GuiSettingsText(), ReadGolden("GuiSettings-saved.txt"));
}

TEST_F(GUISettingsTest, CancelAfterMovingTheSlidersLeavesTheFileAsItWas)
{
    // A mode that none of the entries of the choice stands for. It must show as no selection and
    // must survive a save, which the end of this test checks.
    TheGuiParameters.PreviewCutMode = 5;
    ASSERT_TRUE(TheGuiParameters.Save(GuiSettingsFile));
    const std::string before = GuiSettingsText();
    // A copy, not a reference, so the values from before the dialog stay available for comparison.
    const GuiParameters record = TheGuiParameters;
    GUISettings dialog(nullptr);
    EXPECT_EQ(dialog.GetCutModeChoice()->GetSelection(), wxNOT_FOUND);
    DialogOperator op;
    op.steps = {
        ShowPage(1),
        Slide([](GUISettings& s) { return s.GetRefreshCutSlider(); }, 1200),
        Slide([](GUISettings& s) { return s.GetPreviewLinesSlider(); }, 50),
        Slide([](GUISettings& s) { return s.GetToolPathLinesSlider(); }, 900),
        Tick([](GUISettings& s) { return s.GetOptFlagBox(); }, false),
        DialogOperator::ClosingKey(nullptr, WXK_ESCAPE),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(GuiSettingsText(), before);
    // Unlike the lexer rows, the pages reach the record only on Save, so after Escape the memory
    // is unchanged as well as the file.
    EXPECT_EQ(TheGuiParameters.RefreshCut, record.RefreshCut);
    EXPECT_TRUE(TheGuiParameters.Opt_Flag);

    // Saved without picking a mode: the stored one stays.
    GUISettings save(nullptr);
    DialogOperator saving;
    saving.steps = {DialogOperator::ClosingClick(SaveButton)};
    save.ShowModal();
    // No selection is wxNOT_FOUND, which is -1. Save must leave the mode alone in that case
    // instead of storing the -1.
    EXPECT_EQ(TheGuiParameters.PreviewCutMode, 5);
}

TEST_F(GUISettingsTest, EditorButtons)
{
    // A path at which no program is expected, so that the first editor test below fails to start
    // it and brings up its message.
    TheGuiParameters.ExternEditorPath = "/opt/editor/bin/edit";
    TempDir programs;
    // The program's name contains a blank, so the start works only if the path is passed on as one
    // piece and not split into "edit" and "now".
    ArgvRecorder editor(programs, "edit now");
    GUISettings dialog(nullptr);
    EXPECT_FALSE(dialog.GetEditorPathField()->IsEnabled()) << "only Select Editor fills it";
    DialogOperator op;
    op.boxAnswers = {wxID_OK, wxID_OK};
    // OnSelectEditor opens a modal file dialog and returns only when that closes. CallAfter puts
    // the call off until the step has ended, so the next steps can wait for the file dialog and
    // press Escape in it.
    op.steps = {
        ShowPage(3),
        // Cancel in the file dialog keeps the path.
        DialogOperator::Do([](wxDialog& d) { SettingsOf(d).CallAfter([&d] { SettingsOf(d).OnSelectEditor(); }); }),
        DialogOperator::Step{[](wxDialog& d) { return wxDynamicCast(&d, wxFileDialog) != nullptr; }},
        DialogOperator::ClosingKey(nullptr, WXK_ESCAPE),
        DialogOperator::Do([](wxDialog& d) {
            EXPECT_EQ(SettingsOf(d).GetEditorPathField()->GetValue(), "/opt/editor/bin/edit");
            // The test button works on the text in the field, not on the stored path. The two
            // calls bring up the two expected boxes in this order: first the editor that can't be
            // started, then the empty name.
            SettingsOf(d).OnTestEditor();
            SettingsOf(d).GetEditorPathField()->ChangeValue(wxString());
            SettingsOf(d).OnTestEditor();
        }),
        DialogOperator::Do([&editor](wxDialog& d) {
            SettingsOf(d).GetEditorPathField()->ChangeValue(editor.Program().string());
            SettingsOf(d).OnTestEditor();
            // The dialog waited for the editor: it has ended and left its record.
            EXPECT_TRUE(editor.WasRun());
        }),
        DialogOperator::ClosingClick(SaveButton),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    // Asserted before the boxes are indexed. Two boxes for three calls also shows that the
    // successful start brought up no message.
    ASSERT_EQ(op.boxes.size(), 2u);
    EXPECT_EQ(op.boxes[0].message, "The given editor could not be startet.");
    EXPECT_EQ(op.boxes[1].message, "Please give a name of a available editor.\nThe Editor must be in the path.");
    EXPECT_TRUE(editor.Arguments().empty()) << "the test starts it without a file";
    EXPECT_EQ(TheGuiParameters.ExternEditorPath, editor.Program().string());
}

TEST_F(GUISettingsTest, ResetsActAtOnceAndOutliveCancel)
{
    TheGuiParameters.SetDontAnoyFlag(HomeSingleAxisMsgId, true);
    WindowGeometry::SetScreenLocator([](int, int) { return true; });
    TheGuiParameters.SetWindowGeometry(EditorWindowSizeId, 800, 600, 10, 20, false);
    WindowGeometry::SetScreenLocator(nullptr);
    ASSERT_TRUE(TheGuiParameters.GetWindowGeometry(EditorWindowSizeId).valid);
    GUISettings dialog(nullptr);
    DialogOperator op;
    op.boxAnswers = {wxID_OK, wxID_OK};
    op.steps = {ShowPage(3), DialogOperator::Do([](wxDialog& d) {
                    SettingsOf(d).OnResetWindowGeometries();
                    SettingsOf(d).OnResetDontAnoyFlags();
                }),
                DialogOperator::ClosingClick(CancelButton)};
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    ASSERT_EQ(op.boxes.size(), 2u);
    EXPECT_EQ(op.boxes[0].message, "All saved positions and sizes of windows have been cleared.");
    EXPECT_EQ(op.boxes[1].message, "All 'do not show again' settings have been cleared.");
    // Both resets work on the record directly and not through Save, so closing with Cancel doesn't
    // bring the old values back.
    EXPECT_FALSE(TheGuiParameters.GetWindowGeometry(EditorWindowSizeId).valid);
    EXPECT_FALSE(TheGuiParameters.GetDontAnoyFlag(HomeSingleAxisMsgId));

    // The homing confirmation shows again.
    DialogOperator homing;
    homing.steps = {DialogOperator::ClosingClick(CancelButton)};
    EXPECT_EQ(ShowDontAnoyMsgBox("Homing axis Z", "Homing", HomeSingleAxisMsgId, wxOK | wxCANCEL | wxCENTRE, nullptr),
              wxID_CANCEL);
    // Counts the dialogs that really opened, so the cancelled result came from a box on the screen
    // and not from a remembered answer.
    EXPECT_EQ(homing.opened, 1);
}

namespace {

// The controls of the window whose text the window does not show whole at their size.
void FindCutLabels(wxWindow* window, std::vector<std::string>& cut)
{
    for (wxWindow* child : window->GetChildren()) {
        // A hidden child is left out together with everything inside it. The caller must therefore
        // bring a notebook page to the front before measuring what is on it.
        if (!child->IsShown()) continue;
        const wxSize size = child->GetSize();
        // Editable fields match none of the branches, since their content belongs to the user and
        // may be longer than the field.
        if (auto* field = dynamic_cast<wxTextCtrl*>(child); field && !field->IsEditable()) {
            // A read-only field used as a label: its text within the field's room.
            const int needed = field->GetSizeFromTextSize(field->GetTextExtent(field->GetValue()).x).x;
            if (needed > size.x) cut.push_back(field->GetValue().utf8_string());
        } else if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxCheckBox*>(child) ||
                   dynamic_cast<wxButton*>(child)) {
            // The best size is what the control asks for with its present label, so a label is cut
            // when either the width or the height falls short of it.
            const wxSize best = child->GetBestSize();
            if (size.x < best.x || size.y < best.y) cut.push_back(child->GetLabel().utf8_string());
        } else if (auto* box = dynamic_cast<wxStaticBox*>(child)) {
            // Allows 16 pixels for the frame beside the title: a title 100 pixels wide needs a box
            // of at least 116.
            if (box->GetTextExtent(box->GetLabel()).x + 16 > size.x) cut.push_back(box->GetLabel().utf8_string());
        }
        FindCutLabels(child, cut);
    }
}

} // namespace

TEST_F(GUISettingsTest, EveryLabelIsWholeAtTheDefaultSize)
{
    GUISettings dialog(nullptr);
    std::vector<std::string> cut;
    DialogOperator op;
    for (int page = 0; page < static_cast<int>(dialog.GetNotebook()->GetPageCount()); ++page) {
        op.steps.push_back(ShowPage(page));
        // The page number is captured by value because the loop has ended by the time ShowModal
        // runs the steps. The list of cut labels is captured by reference, so that it gathers the
        // finds of all pages.
        op.steps.push_back(DialogOperator::Do([&, page](wxDialog& d) {
            FindCutLabels(SettingsOf(d).GetNotebook()->GetPage(static_cast<size_t>(page)), cut);
            SaveScreenshotIn(&d, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts", std::to_string(page));
        }));
    }
    op.steps.push_back(DialogOperator::ClosingClick(CancelButton));
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_TRUE(cut.empty()) << testing::PrintToString(cut);
}
