// The macro dialog in a real window: the whole table in its list, "Edit Macro" following
// the selection, the editor creating a missing user macro in the folder of the path field
// (Cancel writes nothing), a file that cannot be written told to the operator, and the
// dialog's Save and Cancel for the folders.
#include "runctlgui/MacroDialog.h"
#include "runctlgui/RichTextDisplay.h"

#include "core/Folders.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "coregui/myTextCtrl.h"
#include "runctl/MacroTable.h"

#include "DialogOperator.h"
#include "GuiPump.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Takes the messages that would otherwise open a box and wait for an operator. The list is shared
// by all tests here, so SetUp empties it.
std::vector<OperatorMessage> shownMessages;
void RecordMessage(const OperatorMessage& message) { shownMessages.push_back(message); }

// FirstUser is the row of User01, so User07 lies six rows further down.
constexpr int User07Row = MacroTable::FirstUser + 6;

// Gives each test a fresh data folder, the default macro and icon folders and a new dialog. Tests
// that edit a macro show the dialog without a modal loop, select a row with a real click and queue
// the editor's steps in a DialogOperator before they call EditMacro.
class MacroDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The folders and User01.txt are in place before the dialog is built, because its list
        // takes the description "Probe" from that file.
        SetMacroDir("");
        SetIconDir("");
        root.Write("macros/User01.txt", "#LABEL \"Probe\"\nG0 X1\n");
        shownMessages.clear();
        // The previous box is kept so that TearDown can put it back for tests that run later in
        // the same process.
        previousBox_ = SetOperatorMessageBox(&RecordMessage);
        dialog = new MacroDialog(nullptr);
    }
    void TearDown() override
    {
        // wxWidgets deletes a destroyed top-level window later, from the event loop. Pumping until
        // none is left keeps this dialog out of the next test, and the recorder stays installed
        // until then so that a late message opens no box.
        dialog->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
        SetOperatorMessageBox(previousBox_);
        SetMacroDir("");
        SetIconDir("");
    }
    wxString Cell(int row, int column) const { return dialog->GetList()->GetItemText(row, column); }

    // A real click on a row of the shown dialog.
    void ClickRow(int row)
    {
        MacroListCtrl* list = dialog->GetList();
        // A row outside the visible part cannot be clicked. The scrolling is pumped through before
        // the row's rectangle is read, otherwise the click could land on the old place.
        list->EnsureVisible(row);
        PumpPending();
        wxRect rect;
        ASSERT_TRUE(list->GetItemRect(row, rect));
        // The rectangle is relative to the list, while the simulator moves the mouse in screen
        // coordinates. The point lies 20 pixels from the row's left edge, at half its height.
        const wxPoint at = list->ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2));
        // A simulated click can get lost while the window is still settling, so up to five are
        // tried, with half a second for each to take effect. A row that is already selected gets
        // no click.
        for (int attempt = 0; attempt < 5 && list->GetSelectedIndex() != row; ++attempt) {
            wxUIActionSimulator sim;
            sim.MouseMove(at);
            sim.MouseClick();
            PumpUntil([&] { return list->GetSelectedIndex() == row; }, std::chrono::milliseconds(500));
        }
        // A failed ASSERT leaves this helper but not the test that called it; the test goes on
        // without the wanted selection.
        ASSERT_EQ(list->GetSelectedIndex(), row);
    }
    void ShowDialog()
    {
        dialog->Show();
        // Simulated clicks need a window that is really on the screen, so this waits for it.
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    }
    // The operator's text in the editor (typing line ends into a multi-line field is not
    // what is tested here).
    static DialogOperator::Step Write(DialogOperator::Finder editor, const std::string& text)
    {
        // The finder and the text are captured by copy, because the step runs later, when the
        // editor is open and this function has returned.
        return DialogOperator::Do([editor, text](wxDialog& d) {
            auto* view = dynamic_cast<RichTextDisplay*>(editor(d));
            ASSERT_TRUE(view);
            view->SetText(wxString::FromUTF8(text));
        });
    }
    static RichTextDisplay* EditorView(wxDialog& d)
    {
        return dynamic_cast<RichTextDisplay*>(d.FindWindow("ID_CUSTOM1"));
    }
    // The editor's steps: replace its text, then press the button.
    static void EditorSteps(DialogOperator& op, const std::string& text, wxWindowID button)
    {
        // This replaces any onOpen set before, so a test with a check of its own has to assign it
        // after calling EditorSteps.
        op.onOpen = [](wxDialog& d) { EXPECT_EQ(d.GetTitle(), "GCode Editor"); };
        const DialogOperator::Finder editor = [](wxDialog& d) { return d.FindWindow("ID_CUSTOM1"); };
        // An empty text adds no write step and leaves the editor's content as it was loaded.
        if (!text.empty()) op.steps.push_back(Write(editor, text));
        op.steps.push_back(DialogOperator::ClosingClick([button](wxDialog& d) { return d.FindWindow(button); }));
    }

    // Outlives the dialog: TearDown destroys the window before the fixture's members go, so the
    // folder still exists while the dialog closes.
    TempDataRoot root;
    MacroDialog* dialog = nullptr;

private:
    OperatorMessageBox previousBox_ = nullptr;
};

TEST_F(MacroDialogTest, ListsTheWholeTable)
{
    ASSERT_EQ(dialog->GetList()->GetItemCount(), MacroTable::Count);
    EXPECT_EQ(Cell(0, 0), "M3");
    EXPECT_EQ(Cell(0, 1), "Spindle start CW");
    EXPECT_EQ(Cell(MacroTable::FirstUser, 0), "User01");
    EXPECT_EQ(Cell(MacroTable::FirstUser, 1), "Probe");
    EXPECT_EQ(Cell(User07Row, 1), "User defined macro #7");
    EXPECT_EQ(dialog->GetMacroPathField()->GetValue(), "macros");
    EXPECT_EQ(dialog->GetIconPathField()->GetValue(), "icons");

    ShowDialog();
    // Nothing is selected in a new dialog, so there is no macro to edit yet.
    EXPECT_FALSE(dialog->GetEditButton()->IsEnabled());
    ClickRow(User07Row);
    EXPECT_TRUE(dialog->GetEditButton()->IsEnabled());
    std::string name;
    ASSERT_TRUE(dialog->GetList()->GetSelectedName(name));
    EXPECT_EQ(name, "User07");
    // The mask limits the change to the selected flag, and the 0 clears it. The button follows
    // through an event, hence the pumping before the check.
    dialog->GetList()->SetItemState(User07Row, 0, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(PumpUntil([&] { return !dialog->GetEditButton()->IsEnabled(); }));
    EXPECT_FALSE(dialog->GetList()->GetSelectedName(name));
}

TEST_F(MacroDialogTest, EditingAMissingUserMacroCreatesIt)
{
    ShowDialog();
    ClickRow(User07Row);
    {
        // Cancel in the editor writes nothing.
        DialogOperator op;
        EditorSteps(op, "G0 X9", wxID_CANCEL);
        // Comes back once the editor is closed, so the number of opened dialogs and the files can
        // be checked right after it.
        dialog->EditMacro();
        EXPECT_EQ(op.opened, 1);
    }
    EXPECT_FALSE(fs::exists(root.Path() / "macros" / "User07.txt"));
    EXPECT_FALSE(dialog->IsReloadRequested());
    {
        DialogOperator op;
        // The steps are built by hand here, as this test checks the editor's initial content
        // instead of its title.
        op.onOpen = [](wxDialog& d) {
            ASSERT_TRUE(EditorView(d));
            EXPECT_EQ(EditorView(d)->GetText(), "") << "a missing file gives an empty editor";
        };
        const DialogOperator::Finder editor = [](wxDialog& d) { return d.FindWindow("ID_CUSTOM1"); };
        op.steps.push_back(Write(editor, "#LABEL Seven\nG0 X7\n"));
        op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
        dialog->EditMacro();
    }
    EXPECT_EQ(root.Read("macros/User07.txt"), "#LABEL Seven\nG0 X7\n");
    EXPECT_EQ(Cell(User07Row, 1), "Seven") << "the row shows the new label at once";
    EXPECT_TRUE(dialog->IsReloadRequested());

    // The editor opens the file as it is now.
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        EXPECT_EQ(EditorView(d)->GetText(), "#LABEL Seven\nG0 X7\n");
    };
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    dialog->EditMacro();
}

TEST_F(MacroDialogTest, TheEditorWritesIntoTheFolderOfThePathField)
{
    // The folder has to exist, since saving does not create it; the test with "missing/folder"
    // relies on that.
    fs::create_directories(root.Path() / "other");
    // ChangeValue sends no text event. The editor therefore has to read the path from the field
    // itself when it saves, without the dialog having been saved.
    dialog->GetMacroPathField()->ChangeValue("other");
    ShowDialog();
    ClickRow(MacroTable::FirstUser);
    DialogOperator op;
    EditorSteps(op, "#LABEL Elsewhere\n", wxID_OK);
    dialog->EditMacro();
    EXPECT_EQ(root.Read("other/User01.txt"), "#LABEL Elsewhere\n");
    EXPECT_EQ(root.Read("macros/User01.txt"), "#LABEL \"Probe\"\nG0 X1\n");
    EXPECT_EQ(Cell(MacroTable::FirstUser, 1), "Probe") << "the description comes from the stored folder";
    EXPECT_TRUE(dialog->IsReloadRequested());
}

TEST_F(MacroDialogTest, AFileThatCannotBeWrittenIsToldAndNotTakenAsSaved)
{
    dialog->GetMacroPathField()->ChangeValue("missing/folder");
    ShowDialog();
    ClickRow(User07Row);
    DialogOperator op;
    // Queues the write and OK for the first editor; the Cancel added below is for the one that
    // opens after the failed save. Without it the second editor would have no step to close it.
    EditorSteps(op, "G0 X7\n", wxID_OK);
    std::string reopened;
    // Runs at both openings and overwrites the string. The first gives an empty text, as
    // User07.txt does not exist; the second gives the text that could not be saved.
    op.onOpen = [&](wxDialog& d) { reopened = EditorView(d)->GetText(); };
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    dialog->EditMacro();
    EXPECT_EQ(op.opened, 2) << "the editor comes back after the failed save";
    EXPECT_EQ(reopened, "G0 X7\n") << "with the text kept";
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_NE(shownMessages[0].text.find("Could not create Macro_File: "), std::string::npos);
    // The failed save must count as no change: no reload is asked for and the row keeps its
    // default description.
    EXPECT_FALSE(dialog->IsReloadRequested());
    EXPECT_EQ(Cell(User07Row, 1), "User defined macro #7");
}

TEST_F(MacroDialogTest, SaveStoresTheFoldersAndCancelDoesNot)
{
    // The folders are stored in ParameterTable.txt, which is read back below, so the parameter
    // files are open while the dialog saves.
    OpenParameterFiles();
    // Cancel has to come first: it expects the default folders, and the saving pass replaces them.
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save);
        DialogOperator op;
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
            wxDynamicCast(d.FindWindow("ID_TEXTCTRL1"), wxTextCtrl)->ChangeValue("my/macros");
            wxDynamicCast(d.FindWindow("ID_TEXTCTRL2"), wxTextCtrl)->ChangeValue("my/icons");
        }));
        op.steps.push_back(
            DialogOperator::ClosingClick([save](wxDialog& d) { return d.FindWindow(save ? wxID_OK : wxID_CANCEL); }));
        EXPECT_EQ(dialog->ShowModal(), save ? wxID_OK : wxID_CANCEL);
        EXPECT_EQ(GetStoredMacroDir(), save ? "my/macros" : "macros");
        EXPECT_EQ(GetStoredIconDir(), save ? "my/icons" : "icons");
        // The new folder must be in the file after saving and absent after Cancel, so its presence
        // is compared with the flag itself.
        EXPECT_EQ(root.Read("ParameterTable.txt").find("my/macros") != std::string::npos, save);
    }
    CloseParameterFiles();
}

TEST_F(MacroDialogTest, AFolderOutsideTheParameterFolderIsRefused)
{
    OpenParameterFiles();
    for (const char* field : {"ID_TEXTCTRL1", "ID_TEXTCTRL2"}) {
        // An absolute path, the parent folder and the parameter folder itself. The last is refused
        // as well, so a folder has to lie below it.
        for (const std::string& outside : {std::string("/tmp"), std::string(".."), std::string(".")}) {
            SCOPED_TRACE(std::string(field) + " " + outside);
            // Emptied in each pass, so that the count of one below means one message for this
            // field and path.
            shownMessages.clear();
            DialogOperator op;
            op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
                wxDynamicCast(d.FindWindow(field), wxTextCtrl)->ChangeValue(wxString::FromUTF8(outside));
            }));
            // OK stays refused while the field names the folder: the dialog is still there.
            op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
                // ProcessEvent runs the button's handler at once and does not expect the dialog to
                // close, as ClosingClick does. The Cancel step after it works only if OK has left
                // the dialog open.
                wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
                click.SetEventObject(d.FindWindow(wxID_OK));
                d.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
            }));
            op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
            EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
            ASSERT_EQ(shownMessages.size(), 1u);
            EXPECT_NE(shownMessages[0].text.find("is not inside the parameter folder"), std::string::npos);
            EXPECT_EQ(GetStoredMacroDir(), "macros");
            EXPECT_EQ(GetStoredIconDir(), "icons");
            // The carriage return ends the searched value. Without it "Dir=." would also match a
            // longer value that merely begins with a dot.
            EXPECT_EQ(root.Read("ParameterTable.txt").find("Dir=" + outside + "\r"), std::string::npos);
        }
    }
    CloseParameterFiles();
}

} // namespace
