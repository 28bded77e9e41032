#include "coregui/ChooseLanguage.h"
#include "coregui/OpenManual.h"

#include "core/Language.h"

#include "FakeDesktop.h"
#include "GuiPump.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestCatalog.h"

#include <gtest/gtest.h>

#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <functional>

namespace {

const std::string FolderLine = "Backup Folder has no access rights.\n";

// Plays the operator at the next modal dialogs. With a real window the dialog is shown
// and act runs inside its modal loop (it must end the dialog); otherwise act only looks
// at the dialog, which ends at once with OK without being shown (native message boxes
// cannot be closed from the program).
class Operator : public wxModalDialogHook {
public:
    Operator(bool realWindow, std::function<void(wxDialog&)> act)
        : realWindow_(realWindow), act_(std::move(act))
    {
        Register();
    }
    int Shown() const { return shown_; }

protected:
    int Enter(wxDialog* dialog) override
    {
        ++shown_;
        if (!realWindow_) {
            act_(*dialog);
            return wxID_OK;
        }
        dialog->CallAfter([this, dialog] { act_(*dialog); });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    bool realWindow_;
    std::function<void(wxDialog&)> act_;
    int shown_ = 0;
};

wxListBox* ListOf(wxDialog& dialog)
{
    for (wxWindow* child : dialog.GetChildren())
        if (auto* list = wxDynamicCast(child, wxListBox)) return list;
    return nullptr;
}

std::vector<std::string> Entries(const wxListBox& list)
{
    std::vector<std::string> entries;
    for (unsigned i = 0; i < list.GetCount(); ++i) entries.push_back(list.GetString(i).utf8_string());
    return entries;
}

// The text the dialog shows above its controls.
wxString ShownText(wxDialog& dialog)
{
    wxString text;
    for (wxWindow* child : dialog.GetChildren())
        if (auto* label = wxDynamicCast(child, wxStaticText)) text += label->GetLabel();
    return text;
}

void Press(wxDialog& dialog, int button)
{
    wxCommandEvent event(wxEVT_BUTTON, button);
    event.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(event);
}

class LanguageDialogTest : public testing::Test {
protected:
    // Log lines go to standard error, as the log file takes them in the program, not
    // into message boxes of their own.
    void SetUp() override
    {
        previousLog_ = wxLog::SetActiveTarget(&logToStderr_);
        LoadLanguageCatalog("");
    }
    void TearDown() override
    {
        LoadLanguageCatalog("");
        wxLog::SetActiveTarget(previousLog_);
    }

    void BuildCatalogs() const
    {
        BuildTestCatalog(resources.Path() / "lang/Deutsch.mo",
                         {{FolderLine, "Sicherungsordner hat keine Zugriffsrechte.\n"},
                          {"Please choose a language:", "Bitte eine Sprache wählen:"}});
        BuildTestCatalog(resources.Path() / "lang/Francais.mo",
                         {{FolderLine, "Le dossier de sauvegarde n'a pas de droits d'accès.\n"}});
    }

    TempDir resources;
    ScopedEnv env{"CORVANTO_RESOURCES", resources.Path().string()};

private:
    wxLogStderr logToStderr_;
    wxLog* previousLog_ = nullptr;
};

} // namespace

TEST_F(LanguageDialogTest, OperatorPicksALanguageFromTheCatalogs)
{
    BuildCatalogs();
    std::string language = "Francais";
    std::vector<std::string> shownEntries;
    int preselected = -1;
    wxString message;
    wxString caption;
    Operator op(true, [&](wxDialog& dialog) {
        wxListBox* list = ListOf(dialog);
        ASSERT_NE(list, nullptr);
        shownEntries = Entries(*list);
        preselected = list->GetSelection();
        message = ShownText(dialog);
        caption = dialog.GetTitle();
        list->SetSelection(0);
        Press(dialog, wxID_OK);
    });

    EXPECT_TRUE(ChooseLanguage(nullptr, "Corvanto2 translation", language));

    EXPECT_EQ(op.Shown(), 1);
    EXPECT_EQ(shownEntries, (std::vector<std::string>{"Deutsch", "Francais"}));
    EXPECT_EQ(preselected, 1);
    EXPECT_EQ(message, "Please choose a language:");
    EXPECT_EQ(caption, "Corvanto2 translation");
    EXPECT_EQ(language, "Deutsch");
    EXPECT_EQ(Translate(FolderLine), "Sicherungsordner hat keine Zugriffsrechte.\n");

    // Asked again, the question itself comes in the active language.
    op.Unregister();
    Operator again(true, [&](wxDialog& dialog) {
        message = ShownText(dialog);
        Press(dialog, wxID_OK);
    });
    EXPECT_TRUE(ChooseLanguage(nullptr, "Corvanto2 translation", language));
    EXPECT_EQ(message.utf8_string(), "Bitte eine Sprache wählen:");
}

// The arrow keys choose a language as soon as the dialog stands: the list holds the focus.
TEST_F(LanguageDialogTest, TheListTakesTheKeyboardFocus)
{
    BuildCatalogs();
    std::string language;
    bool focused = false;
    Operator op(true, [&](wxDialog& dialog) {
        wxListBox* list = ListOf(dialog);
        ASSERT_NE(list, nullptr);
        focused = PumpUntil([list] { return wxWindow::FindFocus() == list; });
        Press(dialog, wxID_CANCEL);
    });
    ChooseLanguage(nullptr, "Corvanto2 translation", language);
    ASSERT_EQ(op.Shown(), 1);
    EXPECT_TRUE(focused);
}

TEST_F(LanguageDialogTest, CancelChangesNothing)
{
    BuildCatalogs();
    ASSERT_TRUE(LoadLanguageCatalog("Francais"));
    std::string language = "Francais";
    Operator op(true, [](wxDialog& dialog) {
        ListOf(dialog)->SetSelection(0);
        Press(dialog, wxID_CANCEL);
    });

    EXPECT_FALSE(ChooseLanguage(nullptr, "Corvanto2 translation", language));
    EXPECT_EQ(op.Shown(), 1);
    EXPECT_EQ(language, "Francais");
    EXPECT_EQ(Translate(FolderLine), "Le dossier de sauvegarde n'a pas de droits d'accès.\n");
}

TEST_F(LanguageDialogTest, WithoutCatalogsOnlyEnglishIsOfferedAndTheNameKept)
{
    struct Case {
        std::string stored;
        bool loads;
    };
    for (const Case& c : {Case{"", true}, Case{"Deutsch", false}}) {
        std::string language = c.stored;
        std::vector<std::string> shownEntries;
        Operator op(true, [&](wxDialog& dialog) {
            shownEntries = Entries(*ListOf(dialog));
            Press(dialog, wxID_OK);
        });

        EXPECT_EQ(ChooseLanguage(nullptr, "Corvanto2 translation", language), c.loads) << c.stored;
        EXPECT_EQ(shownEntries, std::vector<std::string>{"English"});
        EXPECT_EQ(language, c.stored);
        EXPECT_EQ(Translate(FolderLine), FolderLine);
    }
}

TEST_F(LanguageDialogTest, ManualThatCannotOpenIsExplainedInAMessageBox)
{
    TempDir docs;
    const std::string manual = docs.Write("Manual.pdf", "%PDF-1.4\n").string();
    const std::string missing = (docs.Path() / "Handbuch.pdf").string();
    FakeDesktop desktop;
    wxString message, caption;
    Operator op(false, [&](wxDialog& dialog) {
        auto* box = wxDynamicCast(&dialog, wxMessageDialog);
        ASSERT_NE(box, nullptr);
        message = box->GetMessage();
        caption = box->GetCaption();
    });

    EXPECT_FALSE(OpenManual(missing));
    EXPECT_EQ(op.Shown(), 1);
    EXPECT_EQ(caption, "Error opening manual");
    EXPECT_EQ(message.utf8_string(),
              "The manual could not be found or is damaged.\nPlease try to reinstall. (" + missing + ")");

    EXPECT_TRUE(OpenManual(manual));
    EXPECT_EQ(op.Shown(), 1) << "no message when the manual opened";
    EXPECT_TRUE(desktop.Opener().WaitForRun());
}

// The first start's dialog is titled "Corvanto2 translation"; a window manager draws the
// title in a bold face beside the icon and three buttons, and cuts what does not fit.
TEST_F(LanguageDialogTest, TheDialogIsWideEnoughForItsWholeTitle)
{
    const wxString caption = "Corvanto2 translation";
    std::string language;
    int width = 0;
    int titleWidth = 0;
    Operator op(true, [&](wxDialog& dialog) {
        wxFont bold = dialog.GetFont();
        bold.MakeBold();
        dialog.GetTextExtent(caption, &titleWidth, nullptr, nullptr, nullptr, &bold);
        width = dialog.GetSize().x;
        Press(dialog, wxID_CANCEL);
    });
    ChooseLanguage(nullptr, caption, language);
    ASSERT_EQ(op.Shown(), 1);
    ASSERT_GT(titleWidth, 0);
    // Icon and buttons take about 100 pixels on a common window manager.
    EXPECT_GE(width, titleWidth + 100);
}
