// Editing and creating programs from the main window: the loaded program edited in the
// G-code editor is saved and loaded again; "Create NC-File" takes over the teach-in file;
// the external editor gets the file as one argument whatever it holds, and a new program
// made for it holds the three header lines.
#include "app/FrameIds.h"
#include "core/Folders.h"
#include "core/GuiParameters.h"
#include "runctl/ProgramEditing.h"
#include "runctlgui/GCodeEditor.h"
#include "runctlgui/RichTextDisplay.h"
#include "runctlgui/TextDisplay.h"

#include "ArgvRecorder.h"
#include "DialogOperator.h"
#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <regex>

using namespace FrameIds;

namespace {

// Drives the window's edit and create commands while a DialogOperator works through queued steps
// in the dialogs they open. A test queues its steps before it calls the command, because the
// dialogs open and close within that call.
class ProgramEditingFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        // The tests change the global parameters, so the whole object is copied here and put back
        // in TearDown. The copy is taken after the base SetUp and so holds what that left in it.
        saved_ = TheGuiParameters;
        TheGuiParameters.ExternerEditor = false;
    }
    void TearDown() override
    {
        TheGuiParameters = saved_;
        Corvanto2FrameTest::TearDown();
    }
    // The step leaves the dialog open, so a closing step such as Save() has to follow. What the
    // callback captures by reference must still live when the command runs. A failed ASSERT inside
    // the lambda ends only the lambda, not the test.
    static DialogOperator::Step EditText(std::function<void(wxStyledTextCtrl&)> edit)
    {
        return DialogOperator::Do([edit](wxDialog& d) {
            auto* editor = dynamic_cast<GCodeEditor*>(&d);
            ASSERT_NE(editor, nullptr);
            edit(*editor->GetView()->GetEditor());
        });
    }
    static DialogOperator::Step Save()
    {
        return DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); });
    }
    GuiParameters saved_;
};

} // namespace

TEST_F(ProgramEditingFrameTest, EditingTheLoadedProgramSavesAndReloadsIt)
{
    // Lines ended by a lone carriage return count as lines: three of them give three list entries,
    // and the last return opens no fourth.
    const std::string path = root_.Write("part.nc", "%\rG0 X1\rM2\r").string();
    frame->LoadNcFile(path, "");
    ASSERT_EQ(frame->GetCodeList()->GetLineCount(), 3);

    DialogOperator op;
    std::string shown;
    op.steps.push_back(EditText([&](wxStyledTextCtrl& stc) {
        shown = stc.GetText().utf8_string();
        // The replacement uses LF where the file had CR, and holds one character outside ASCII,
        // the two UTF-8 bytes C3 BC. The escape \xBC ends before the r only because r is no hex
        // digit.
        stc.SetText(wxString::FromUTF8("%\nG0 X1\nG1 Y2 F600 (f\xC3\xBCr)\nM2\n"));
    }));
    op.steps.push_back(Save());
    wxCommandEvent click(wxEVT_BUTTON);
    frame->OnEditProgramButton();
    EXPECT_EQ(op.opened, 1);
    EXPECT_EQ(shown, "%\rG0 X1\rM2\r");
    // The two-byte character is saved as a single underscore, so "f\xC3\xBCr" becomes "f_r"; the
    // LF line ends are kept as set.
    EXPECT_EQ(root_.Read("part.nc"), "%\nG0 X1\nG1 Y2 F600 (f_r)\nM2\n");
    EXPECT_EQ(frame->GetCodeList()->GetLineCount(), 4) << "loaded again";
    EXPECT_EQ(frame->GetCodeList()->GetItemText(2), "G1 Y2 F600 (f_r)");

    // Cancel writes nothing; the program is loaded again as it stands.
    DialogOperator cancel;
    cancel.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    frame->OnEditProgramButton();
    EXPECT_EQ(root_.Read("part.nc"), "%\nG0 X1\nG1 Y2 F600 (f_r)\nM2\n");
    EXPECT_EQ(frame->GetCodeList()->GetLineCount(), 4);
}

TEST_F(ProgramEditingFrameTest, EditWithoutAProgramDoesNothing)
{
    DialogOperator op;
    frame->OnEditProgramButton();
    EXPECT_EQ(op.opened, 0);
    EXPECT_EQ(frame->GetModalDepth(), 0);
}

TEST_F(ProgramEditingFrameTest, CreateTakesOverTheTeachFile)
{
    const std::filesystem::path teach = std::filesystem::path(GetUserDataDir()) / TeachFileName;
    // An ofstream makes no folders: without this the write would fail silently and no teach-in
    // file would be found.
    std::filesystem::create_directories(teach.parent_path());
    { std::ofstream(teach) << "%\rG0 X5 Y6\rG1 Z-1 F300\r"; }
    const std::string target = (root_.Path() / "taught.nc").string();

    DialogOperator op;
    // Message boxes take their answers from this list, apart from the steps for dialogs, and are
    // recorded in op.boxes.
    op.boxAnswers.push_back(wxID_YES);
    std::string shown;
    op.steps.push_back(EditText([&](wxStyledTextCtrl& stc) { shown = stc.GetText().utf8_string(); }));
    op.steps.push_back(Save());
    // Asking and creating are separate calls. The second argument of CreateNcFileAt carries the
    // answer: true fills the editor from the teach-in file, false from the header.
    ASSERT_TRUE(frame->AskForTeachFile());
    frame->CreateNcFileAt(target, true);

    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message, "Teach in program file found\nDo you want to load it?");
    EXPECT_EQ(op.boxes[0].caption, "Create NC-File");
    EXPECT_EQ(shown, "%\rG0 X5 Y6\rG1 Z-1 F300\r") << "the editor opens the teach-in content";
    // The file is used up by the takeover, which is why the second AskForTeachFile below returns
    // false without a box.
    EXPECT_FALSE(std::filesystem::exists(teach));
    EXPECT_EQ(frame->GetParser().GetFileName(), target);
    // The text was only read in the editor, so Save keeps its carriage returns.
    EXPECT_EQ(root_.Read("taught.nc"), "%\rG0 X5 Y6\rG1 Z-1 F300\r");
    ASSERT_EQ(frame->GetCodeList()->GetLineCount(), 3);
    EXPECT_EQ(frame->GetCodeList()->GetItemText(1), "G0 X5 Y6");

    // Without a teach-in file nothing is asked; the new program starts with its header.
    DialogOperator fresh;
    fresh.steps.push_back(EditText([&](wxStyledTextCtrl& stc) { shown = stc.GetText().utf8_string(); }));
    fresh.steps.push_back(Save());
    EXPECT_FALSE(frame->AskForTeachFile());
    frame->CreateNcFileAt((root_.Path() / "fresh.nc").string(), false);
    EXPECT_TRUE(fresh.boxes.empty());
    // With start position 0, rfind can match only at the beginning, so this is a prefix test; the
    // time that follows differs from run to run and is left out.
    EXPECT_EQ(shown.rfind("(NC-Program created by Corvanto2)\n(created ", 0), 0u) << shown;
    EXPECT_EQ(frame->GetCodeList()->GetLineCount(), 3);
}

TEST_F(ProgramEditingFrameTest, ANewProgramTypedInTheEditorHasOneLineEndThroughout)
{
    // File > Create NC-File: the path typed into the file chooser, two lines typed below
    // the header (the last without Enter), saved.
    const std::string path = (root_.Path() / "typed.nc").string();
    DialogOperator op;
    // The simulated keys go to whichever window has the focus, so the dialog is raised before the
    // path is typed.
    op.steps.push_back(DialogOperator::Do([path](wxDialog& d) {
        if (!dynamic_cast<wxFileDialog*>(&d)) ADD_FAILURE() << "the file dialog first";
        d.Raise();
        wxUIActionSimulator().Text(path.c_str());
    }));
    op.steps.push_back(DialogOperator::ClosingKey(nullptr, WXK_RETURN));
    // The cursor goes to the end first, otherwise the typed lines would land in or above the
    // header.
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        auto* editor = dynamic_cast<GCodeEditor*>(&d);
        ASSERT_NE(editor, nullptr);
        wxStyledTextCtrl* text = editor->GetView()->GetEditor();
        text->SetFocus();
        text->DocumentEnd();
    }));
    // Real key strokes are needed here: Return makes the control insert its own line end, which
    // must match the LF of the header. SetText would bypass that.
    op.steps.push_back(DialogOperator::Do([](wxDialog&) {
        wxUIActionSimulator keys;
        keys.Text("G0 X1");
        keys.Char(WXK_RETURN);
        keys.Text("M30");
    }));
    // Key events arrive through the event queue, so without this wait Save could store a text cut
    // off in the middle.
    op.steps.push_back(EditText([](wxStyledTextCtrl& stc) {
        // The keys have arrived when the text ends in them.
        ASSERT_TRUE(PumpUntil([&] { return stc.GetText().EndsWith("M30"); })) << stc.GetText();
    }));
    op.steps.push_back(Save());
    wxCommandEvent create(wxEVT_MENU, ID_MENU_CREATE_NC);
    frame->GetEventHandler()->ProcessEvent(create);
    ASSERT_TRUE(PumpUntil([&] { return op.steps.empty(); }, std::chrono::seconds(20)));
    const std::string saved = root_.Read("typed.nc");
    EXPECT_EQ(saved.find('\r'), std::string::npos) << "no carriage return: " << saved;
    // regex_match has to cover the whole file. It ends in "M30\n" although no Enter was typed
    // after M30, so saving adds the last line end.
    EXPECT_TRUE(std::regex_match(saved, std::regex("\\(NC-Program created by Corvanto2\\)\n\\(created [0-9:]{8} on "
                                                   "[0-9]{4}-[0-9]{2}-[0-9]{2}\\)\n%\nG0 X1\nM30\n")))
        << saved;
    EXPECT_EQ(frame->GetParser().GetFileName(), path) << "the new program is loaded";
}

TEST_F(ProgramEditingFrameTest, CreateCancelledInTheFileDialogMakesNothing)
{
    DialogOperator op;
    bool askedForFile = false, edited = false;
    // Runs for each dialog that opens. The "or" keeps edited true once an editor was seen,
    // whatever opens later.
    op.onOpen = [&](wxDialog& d) {
        if (auto* files = dynamic_cast<wxFileDialog*>(&d)) askedForFile = files->GetMessage() == "New NC-File...";
        edited = edited || dynamic_cast<GCodeEditor*>(&d);
    };
    op.steps.push_back(DialogOperator::ClosingKey(nullptr, WXK_ESCAPE));
    frame->CreateNcFile();
    EXPECT_TRUE(askedForFile);
    EXPECT_FALSE(edited);
    EXPECT_TRUE(frame->GetParser().GetFileName().empty());
    EXPECT_EQ(frame->GetModalDepth(), 0);
}

TEST_F(ProgramEditingFrameTest, ExternalEditorGetsThePathAsOneArgument)
{
    // The space in the program's name checks that the configured path is not split into a command
    // and an argument.
    const ArgvRecorder editor(root_, "my editor");
    TheGuiParameters.ExternerEditor = true;
    TheGuiParameters.ExternEditorPath = editor.Program().string();
    // Spaces, both kinds of quotes and $( ) would each be changed or split by a shell; the
    // one-element list expected below shows that the path arrives unaltered.
    const std::string path = root_.Write("job 'one' \"two\" $(x).nc", "%\nG0 X1\nM2\n").string();
    frame->LoadNcFile(path, "");

    DialogOperator op;
    frame->OnEditProgramButton();
    // Nothing is pumped between the call and this check, so the editor must have run before
    // OnEditProgramButton returned.
    ASSERT_TRUE(editor.WasRun()) << "the window waited for the editor";
    EXPECT_EQ(editor.Arguments(), std::vector<std::string>{path});
    EXPECT_EQ(op.opened, 0) << "no internal editor";
    EXPECT_EQ(frame->GetParser().GetFileName(), path);

    // A new program for the external editor holds the header, lines ended by LF.
    const std::string created = (root_.Path() / "new one.nc").string();
    // True asks for a new file, which gets its header. The recorder then holds the arguments of
    // this latest run alone, not those of the run before.
    EXPECT_TRUE(frame->EditNcFile(created, true));
    EXPECT_EQ(editor.Arguments(), std::vector<std::string>{created});
    EXPECT_TRUE(std::regex_match(root_.Read("new one.nc"),
                                 std::regex("\\(NC-Program created by Corvanto2\\)\n\\(created [0-9:]{8} on "
                                            "[0-9]{4}-[0-9]{2}-[0-9]{2}\\)\n%\n")));

    // An editor that cannot be started is reported by the return value. The file exists from the
    // step above, hence false for the second argument.
    TheGuiParameters.ExternEditorPath = (root_.Path() / "no such editor").string();
    EXPECT_FALSE(frame->EditNcFile(created, false));
}
