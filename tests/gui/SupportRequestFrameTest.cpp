// "Send Request" in the real window on the shipped mill in demo mode: the description, the
// owner's data and the configuration reach supportfile.zip in the chosen folder, which
// unzip and Python's zipfile read; files of the chosen folder named like the bundle's
// working files stay as they were; a folder that cannot be written gives an error box and
// no success lines; the command checks its right.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "core/ParaFile.h"
#include "coregui/myTextCtrl.h"
#include "runctlgui/TextEditor.h"
#include "users/UserManagement.h"

#include "DialogOperator.h"
#include "UserFrameFixture.h"
#include "TempDir.h"

#include <wx/dirdlg.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace FrameIds;

namespace {

// Answers the toolkit's native folder chooser (which keys from the program cannot reach
// reliably) with a folder of the test's, as the message boxes are answered.
class FolderChooserAnswer : public wxModalDialogHook {
public:
    explicit FolderChooserAnswer(std::string folder) : folder_(std::move(folder)) { Register(); }
    ~FolderChooserAnswer() override { Unregister(); }
    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* chooser = dynamic_cast<wxDirDialog*>(dialog);
        if (!chooser) return wxID_NONE;
        ++shown;
        // The chosen folder as the native chooser's acceptance leaves it.
        chooser->wxDirDialogBase::SetPath(wxString::FromUTF8(folder_));
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    std::string folder_;
};

class SupportRequestFrameTest : public MillFrameTest {
protected:
    void SetUp() override
    {
        MillFrameTest::SetUp();
        RunInDemoMode();
        SetParaText(DealerFile, "CustomerName", "Hanna Berg");
        SetParaText(DealerFile, "Support_mail", "help@dealer.example");
    }

    // "Send Request" with a description written in the editor; the boxes answered in turn.
    void SendRequest(DialogOperator& op, const std::string& description)
    {
        op.steps = {DialogOperator::Enter([](wxDialog& d) { return dynamic_cast<TextEditor&>(d).GetTextField(); },
                                          wxString::FromUTF8(description)),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
        wxCommandEvent command(wxEVT_MENU, ID_MENU_SUPPORT_REQUEST);
        frame->GetEventHandler()->ProcessEvent(command);
        EXPECT_TRUE(op.steps.empty());
    }

    TempDir chosen_;
};

TEST_F(SupportRequestFrameTest, TheBundleReachesTheChosenFolderAndLeavesItsFilesAlone)
{
    chosen_.Write("message.txt", "the operator's own notes");
    FolderChooserAnswer chooser(chosen_.Path().string());
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    SendRequest(op, "Axis Z stalls at 3000 mm/min");
    ASSERT_EQ(chooser.shown, 1);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_NE(op.boxes[0].message.find("help@dealer.example"), std::string::npos) << op.boxes[0].message;

    const std::string zip = (chosen_.Path() / "supportfile.zip").string();
    ASSERT_TRUE(std::filesystem::exists(zip));
    EXPECT_EQ(std::system(("unzip -tq '" + zip + "' >/dev/null").c_str()), 0);
    // Python's reader: the entries in order, and the request text.
    const std::string check =
        "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "assert z.namelist() == ['message.txt', 'config.ini', 'log.txt'], z.namelist(); "
        "m = z.read('message.txt').decode(); "
        "assert 'Hanna Berg' in m and m.endswith('Axis Z stalls at 3000 mm/min'), m; "
        "assert b'[MachineParameters]' in z.read('config.ini')\" '" + zip + "'";
    EXPECT_EQ(std::system(check.c_str()), 0);
    EXPECT_EQ(chosen_.Read("message.txt"), "the operator's own notes");
    EXPECT_FALSE(std::filesystem::exists(chosen_.Path() / "config.ini"));
    EXPECT_TRUE(Messages("All information stored successfully."));
    EXPECT_TRUE(Messages("help@dealer.example"));
}

TEST_F(SupportRequestFrameTest, AFolderThatCannotBeWrittenGivesAnErrorAndNoSuccessLines)
{
    // A file where the folder should be: no one can write into it, root included.
    const auto blocked = chosen_.Write("blocked", "a file");
    FolderChooserAnswer chooser(blocked.string());
    DialogOperator op;
    op.boxAnswers = {wxID_OK, wxID_OK};
    SendRequest(op, "x");
    ASSERT_EQ(op.boxes.size(), 2u);
    EXPECT_EQ(op.boxes[1].caption, "Support Error");
    EXPECT_FALSE(Messages("All information stored successfully."));
}

} // namespace

namespace {

class SupportRightsFrameTest : public UserFrameTest {};

} // namespace

TEST_F(SupportRightsFrameTest, SendRequestAndUpdateCheckTheirRights)
{
    LogInWith({});
    DialogOperator op;
    messages.clear();
    for (wxWindowID id : {ID_MENU_SUPPORT_REQUEST, ID_MENU_UPDATE}) {
        wxCommandEvent command(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(command);
    }
    EXPECT_EQ(op.opened, 0);
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& message : messages) EXPECT_EQ(message.text, NoRights);

    // With the right, Update finds no newer release (no check ran) and does nothing visible.
    LogInWith({SECURITY::MenuSupportUpdates});
    messages.clear();
    wxCommandEvent command(wxEVT_MENU, ID_MENU_UPDATE);
    frame->GetEventHandler()->ProcessEvent(command);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(op.boxes.empty());
}
