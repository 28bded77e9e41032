// "Predefined parameters", filled from folder trees and answered with real clicks and keys:
// what the tree shows and leaves out, in which order, what it logs, the paths OK gives, the
// ways of continuing without a set, a tree with nothing to choose, and the translated,
// resizable window.
#include "hwsetupgui/TreeFileDialog.h"

#include "core/Language.h"

#include "DialogOperator.h"
#include "GuiPump.h"
#include "ScopedEnv.h"
#include "ScopedLogFile.h"
#include "Screenshot.h"
#include "TempDir.h"
#include "TestCatalog.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Labels = std::vector<std::string>;

// A failed cast throws std::bad_cast, so the helpers below never work on a dialog of another
// class.
TreeFileDialog& Chooser(wxDialog& d)
{
    return dynamic_cast<TreeFileDialog&>(d);
}

// The item reached from the top level through `labels`; not ok when there is none.
wxTreeItemId FindItem(const wxTreeCtrl& tree, const Labels& labels)
{
    // Starts at the hidden root, so an empty label list gives the root itself and the first label
    // names a top-level item.
    wxTreeItemId item = tree.GetRootItem();
    for (const std::string& label : labels) {
        // A fresh cookie for each level, since it holds the position among the children of one
        // parent and cannot be carried to the next.
        wxTreeItemIdValue cookie;
        wxTreeItemId child = tree.GetFirstChild(item, cookie);
        while (child.IsOk() && tree.GetItemText(child).utf8_string() != label) child = tree.GetNextChild(item, cookie);
        // An invalid item tells the caller that the path ends here; the search does not fall back
        // to the part that was found.
        if (!child.IsOk()) return {};
        item = child;
    }
    return item;
}

// Every item below `parent` in the order shown, as its labels joined by '/'; a folder item
// ends in '/'.
void Walk(const wxTreeCtrl& tree, wxTreeItemId parent, const std::string& prefix, std::vector<std::string>& out)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(parent, cookie); child.IsOk();
         child = tree.GetNextChild(parent, cookie)) {
        const std::string name = prefix + tree.GetItemText(child).utf8_string();
        // An item counts as a folder only if it has children. A folder shown without content would
        // appear without the slash and so fail a comparison.
        if (tree.ItemHasChildren(child)) {
            out.push_back(name + "/");
            Walk(tree, child, name + "/", out);
        } else {
            out.push_back(name);
        }
    }
}

std::vector<std::string> Shown(const wxTreeCtrl& tree)
{
    std::vector<std::string> out;
    // A tree that was never given a root has nothing to walk, and gives an empty list.
    if (tree.GetRootItem().IsOk()) Walk(tree, tree.GetRootItem(), "", out);
    return out;
}

// No item of the tree is selected (the generic tree control keeps its hidden root as the
// selection then).
bool NothingSelected(const wxTreeCtrl& tree)
{
    const wxTreeItemId selected = tree.GetSelection();
    return !selected.IsOk() || selected == tree.GetRootItem();
}

// Limits how often a polled step may click or press: at most once in 400 ms, to give the window
// time to react. Without it a second click could follow before the first had shown its effect. The
// time moves on only when the answer is yes.
bool Due(std::chrono::steady_clock::time_point& last)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(400)) return false;
    last = now;
    return true;
}

// Moves the real pointer, so the position must be in screen coordinates and the window must be
// visible there.
void ClickAt(const wxPoint& screen)
{
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
    sim.MouseClick();
}

// Clicks the item with the mouse until it is selected.
DialogOperator::Step ClickItem(const Labels& labels)
{
    // Shared so that the time survives from one poll to the next: a lambda's own copies are
    // constant, and copies of the step must go on using the same time. It starts at the clock's
    // epoch, so the first attempt normally need not wait.
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    // The step is polled and returns true when it is finished. A click returns false, and the
    // selection is looked at on a later poll, once its events have been handled.
    return {[=](wxDialog& d) {
        wxTreeCtrl* tree = Chooser(d).GetTree();
        const wxTreeItemId item = FindItem(*tree, labels);
        // Reports the missing item and ends the step, so that the test fails with a message and
        // does not wait for an item that will not come.
        if (!item.IsOk()) {
            ADD_FAILURE() << "no item " << labels.back();
            return true;
        }
        if (tree->GetSelection() == item) return true;
        wxRect rect;
        // GetBoundingRect fails for an item that is not visible, for example in a closed folder,
        // and then nothing is clicked. The true limits the rectangle to the label, so the middle
        // of it is on the text and not on the expander.
        if (Due(*last) && tree->GetBoundingRect(item, rect, true))
            ClickAt(tree->ClientToScreen(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2)));
        return false;
    }};
}

// Opens the selected folder item with the Right key, as an operator does.
DialogOperator::Step OpenFolder(const Labels& labels)
{
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    return {[=](wxDialog& d) {
        wxTreeCtrl* tree = Chooser(d).GetTree();
        const wxTreeItemId item = FindItem(*tree, labels);
        // A missing folder also ends the step, without a failure of its own; ClickItem for the
        // same labels reports it.
        if (!item.IsOk() || tree->IsExpanded(item)) return true;
        // The focus is asked for first, so the waiting time is not used up while the keys would
        // still go elsewhere. The Right key opens the selected item, so the folder must have been
        // clicked before.
        if (DialogOperator::FocusForKeys(tree) && Due(*last)) wxUIActionSimulator().Char(WXK_RIGHT);
        return false;
    }};
}

// Opens the folders on the way to the file and clicks it.
void ChooseFile(DialogOperator& op, const Labels& labels)
{
    // Takes the folders from the outside in, because an item can be clicked only when the ones
    // above it are open. For Foam, Wire, Deep, Hot 2 this makes a click and an opening for each of
    // three folders and one last click, seven steps. A top-level file needs just the click.
    for (size_t depth = 1; depth < labels.size(); ++depth) {
        const Labels folder(labels.begin(), labels.begin() + static_cast<std::ptrdiff_t>(depth));
        op.steps.push_back(ClickItem(folder));
        op.steps.push_back(OpenFolder(folder));
    }
    op.steps.push_back(ClickItem(labels));
}

const DialogOperator::Finder OkButton = [](wxDialog& d) -> wxWindow* { return Chooser(d).GetOkButton(); };
const DialogOperator::Finder ContinueButton = [](wxDialog& d) -> wxWindow* { return Chooser(d).GetContinueButton(); };
const DialogOperator::Finder Tree = [](wxDialog& d) -> wxWindow* { return Chooser(d).GetTree(); };

// Compares the middle of the window with the middle of the whole first display. Two pixels of
// difference are allowed, since halving odd sizes rounds.
bool Centred(const wxWindow& window)
{
    const wxRect screen = wxDisplay(0u).GetGeometry();
    const wxRect rect = window.GetScreenRect();
    const wxPoint offset = (rect.GetPosition() + rect.GetSize() / 2) - (screen.GetPosition() + screen.GetSize() / 2);
    return std::abs(offset.x) <= 2 && std::abs(offset.y) <= 2;
}

// A parameter folder whose "defaults" holds a machine builder's sets, with what the
// chooser must leave out beside them.
class TreeFileDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Must hold before anything else: the tests read what the filling of the tree logs.
        ASSERT_TRUE(logFile_.IsOpen());
        // Names chosen to collide with the rules of the tree: numbers that sort differently as
        // text (2, 3, 10), mixed case, a dot inside a name, an extension in capitals, three
        // spellings of "Addons", hidden entries, a folder with only a text file, and a file three
        // folders down.
        for (const char* file : {"Default.ini", "Milling/Router 600.ini", "Milling/Mill 10.ini", "Milling/Mill 2.ini",
                                 "Milling/mill 3.ini", "Addons/x.ini", "a.b.ini", "beta.ini", "Alpha.INI",
                                 "notes.txt", ".hidden.ini", ".Private/p.ini", "Laser/addons/z.ini",
                                 "Laser/Small.ini", "Lathe/ADDONS/y.ini", "Plasma/Torch/readme.txt",
                                 "Foam/Wire/Deep/Hot 2.ini"})
            params_.Write("defaults/" + std::string(file), "[General]\n");
        // Folders without a file below them, one at the top and one nested, so that leaving out
        // has to work through more than one level.
        fs::create_directories(Defaults() / "Empty");
        fs::create_directories(Defaults() / "Knife/Empty");
        // A link to a folder is not followed (here it would loop); a link to a parameter
        // file shows as that file; a dangling one is no file.
        fs::create_directory_symlink(Defaults(), Defaults() / "Loop");
        fs::create_directory_symlink(Defaults() / "Milling", Defaults() / "Shortcut");
        fs::create_symlink(Defaults() / "Milling/Router 600.ini", Defaults() / "Linked.ini");
        // The target is never created, so this link leads nowhere.
        fs::create_symlink(Defaults() / "Gone/Missing.ini", Defaults() / "Gone.ini");
    }

    fs::path Defaults() const { return params_.Path() / "defaults"; }
    std::string PathOf(const std::string& relative) const { return (Defaults() / relative).string(); }

    // A dialog filled from the parameter folder as the start-up fills it.
    std::unique_ptr<TreeFileDialog> MakeChooser() const
    {
        // The invalid item passed as the parent means there is no item to add to yet, so the
        // "defaults" folder itself becomes the root.
        auto dialog = std::make_unique<TreeFileDialog>(nullptr, wxID_ANY);
        dialog->FillTree(params_.Path().string(), "defaults", wxTreeItemId());
        return dialog;
    }

    std::string Log() const { return logFolder_.Read("log.txt"); }

    TempDir params_;

private:
    TempDir logFolder_;
    // Declared after the folder it writes to. Members are built in this order and destroyed in
    // reverse, so the log is closed before its folder goes away.
    ScopedLogFile logFile_{logFolder_.Path(), 7, 0x10};
};

} // namespace

TEST_F(TreeFileDialogTest, ShowsFoldersFirstInNaturalOrderAndOnlyWhatLeadsToAFile)
{
    const auto dialog = MakeChooser();
    const wxTreeCtrl& tree = *dialog->GetTree();
    // Folders come before files on each level. Numbers compare by value, which puts Mill 2 and
    // mill 3 before Mill 10, and case does not count, so Alpha stands between a.b and beta.
    // Addons, Empty, Knife, Lathe and Plasma are missing because they lead to no file that can be
    // chosen.
    EXPECT_EQ(Shown(tree), (std::vector<std::string>{
                               "Foam/", "Foam/Wire/", "Foam/Wire/Deep/", "Foam/Wire/Deep/Hot 2", "Laser/",
                               "Laser/Small", "Milling/", "Milling/Mill 2", "Milling/mill 3", "Milling/Mill 10",
                               "Milling/Router 600", "a.b", "Alpha", "beta", "Default", "Linked"}));
    EXPECT_TRUE(tree.HasFlag(wxTR_HIDE_ROOT));
    // The root exists but is hidden, so its label is not among the items shown.
    EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), "defaults");
    EXPECT_TRUE(NothingSelected(tree));
    EXPECT_FALSE(tree.IsExpanded(FindItem(tree, {"Milling"})));
    EXPECT_FALSE(dialog->GetOkButton()->IsEnabled());
    EXPECT_EQ(dialog->GetPath(), "");

    // Every folder found is logged, those left out too; nothing inside an "Addons" folder.
    const std::string log = Log();
    for (const char* line :
         {"parameter dir found: Addons", "parameter dir found: ADDONS", "parameter dir found: addons",
          "parameter dir found: Milling", "parameter dir found: Empty", "parameter file found: Default.ini",
          "parameter file found: Alpha.INI", "parameter file found: Router 600.ini"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Searches the whole log for part of a name, so any mention fails. Files inside an Addons
    // folder, hidden entries, other file types, folder links and the dangling link must leave no
    // trace.
    for (const char* name : {"x.ini", "y.ini", "z.ini", "hidden", "Private", "notes.txt", "Loop", "Shortcut", "Gone"})
        EXPECT_EQ(log.find(name), std::string::npos) << name << "\n" << log;
}

TEST_F(TreeFileDialogTest, OkIsEnabledWhileAFileIsSelectedAndGivesItsPath)
{
    const auto dialog = MakeChooser();
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        EXPECT_FALSE(Chooser(d).GetOkButton()->IsEnabled());
        EXPECT_TRUE(Centred(d));
    };
    // Adds a check as a step, to run at this place between the clicks. The step copies its
    // arguments, because it runs later, inside ShowModal, when those of this call are gone.
    const auto expect = [&op](bool ok, const std::string& path, const char* what) {
        op.steps.push_back(DialogOperator::Do([=](wxDialog& d) {
            EXPECT_EQ(Chooser(d).GetOkButton()->IsEnabled(), ok) << what;
            EXPECT_EQ(Chooser(d).GetPath(), path) << what;
        }));
    };
    const std::string router = PathOf("Milling/Router 600.ini");
    op.steps.push_back(ClickItem({"Default"}));
    expect(true, PathOf("Default.ini"), "a file");
    // Selecting a folder disables OK but leaves the path of the last file in place, so the button
    // and not the path tells whether there is a valid choice.
    op.steps.push_back(ClickItem({"Milling"}));
    expect(false, PathOf("Default.ini"), "a folder after a file");
    op.steps.push_back(OpenFolder({"Milling"}));
    op.steps.push_back(ClickItem({"Milling", "Router 600"}));
    expect(true, router, "a file in a folder");
    // Goes back to the folder and then to the same file, which shows that OK is switched on again
    // and not only on the first selection.
    op.steps.push_back(ClickItem({"Milling"}));
    expect(false, router, "the folder again");
    op.steps.push_back(ClickItem({"Milling", "Router 600"}));
    expect(true, router, "the file again");
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        // Handles the waiting events first, so that the picture shows the selection made just
        // before.
        PumpPending();
        EXPECT_TRUE(SaveScreenshotIn(&d, fs::path(CORVANTO_BUILD_DIR) / "artefacts"));
    }));
    op.steps.push_back(DialogOperator::ClosingClick(OkButton));

    EXPECT_EQ(dialog->ShowModal(), wxID_OK);
    // One opening in all: choosing and confirming brought up no further dialog.
    EXPECT_EQ(op.opened, 1);
    EXPECT_EQ(dialog->GetPath(), router);
    EXPECT_FALSE(dialog->ContinuesWithout());
}

TEST_F(TreeFileDialogTest, OkGivesTheFileAsItIsNamedInItsFolder)
{
    struct Case {
        const char* name;
        Labels item;
        const char* path;
    };
    // The label has no extension, so the path cannot be put together from it: "Alpha" must give
    // Alpha.INI, and "a.b" must lose only its last part. The link gives Linked.ini and not the
    // file in Milling it points to.
    const Case cases[] = {
        {"top level", {"Default"}, "Default.ini"},
        {"extension in capitals", {"Alpha"}, "Alpha.INI"},
        {"a dot in the name", {"a.b"}, "a.b.ini"},
        {"three folders down", {"Foam", "Wire", "Deep", "Hot 2"}, "Foam/Wire/Deep/Hot 2.ini"},
        {"a link: its own path", {"Linked"}, "Linked.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so that no selection or path is carried over.
        const auto dialog = MakeChooser();
        DialogOperator op;
        ChooseFile(op, c.item);
        op.steps.push_back(DialogOperator::ClosingClick(OkButton));
        EXPECT_EQ(dialog->ShowModal(), wxID_OK);
        EXPECT_EQ(dialog->GetPath(), PathOf(c.path));
        EXPECT_FALSE(dialog->ContinuesWithout());
    }
}

TEST_F(TreeFileDialogTest, ContinuingWithoutLeavesThePathEmpty)
{
    struct Case {
        const char* name;
        DialogOperator::Step leave;
    };
    // Three ways of leaving that must end alike: the button, a close of the window, and the Escape
    // key pressed in the tree.
    const Case cases[] = {
        {"the button", DialogOperator::ClosingClick(ContinueButton)},
        {"a close request", DialogOperator::Do([](wxDialog& d) { d.Close(); }, true)},
        {"Esc", DialogOperator::ClosingKey(Tree, WXK_ESCAPE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dialog = MakeChooser();
        DialogOperator op;
        // A file chosen first does not count.
        ChooseFile(op, {"Milling", "Router 600"});
        // Added after the steps that choose a file, so there is a path to be dropped when the
        // dialog is left.
        op.steps.push_back(c.leave);
        EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
        EXPECT_EQ(op.opened, 1);
        // Empty although a file was selected a moment before; a caller can therefore go by the
        // path alone.
        EXPECT_EQ(dialog->GetPath(), "");
        EXPECT_TRUE(dialog->ContinuesWithout());
    }
}

TEST_F(TreeFileDialogTest, WithNothingToChooseOnlyContinueWithoutLeadsOut)
{
    struct Case {
        const char* name;
        std::string folder;
    };
    // Has a "defaults" folder, but what lies in it is an Addons folder, a text file and nested
    // empty folders, none of which the tree may show.
    TempDir bare;
    bare.Write("defaults/Addons/x.ini", "");
    bare.Write("defaults/notes.txt", "");
    fs::create_directories(bare.Path() / "defaults/Empty/Deeper");
    const Case cases[] = {
        {"no defaults folder", (params_.Path() / "nowhere").string()},
        {"nothing that can be chosen", bare.Path().string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeFileDialog dialog(nullptr, wxID_ANY);
        // For the first case the folder does not exist at all. Filling must cope with that and
        // leave an empty tree.
        dialog.FillTree(c.folder, "defaults", wxTreeItemId());
        EXPECT_TRUE(Shown(*dialog.GetTree()).empty());
        DialogOperator op;
        // Shared, because the count has to last over several polls of the step and a lambda cannot
        // change its own copy.
        auto clicks = std::make_shared<int>(0);
        // Clicks into the empty tree select nothing.
        op.steps.push_back({[clicks](wxDialog& d) {
            // A little inside the upper left corner of the tree, where the first items would be if
            // there were any.
            ClickAt(Tree(d)->GetScreenRect().GetPosition() + wxSize(20, 20));
            // The step ends with the third click; until then it returns false and is polled again.
            return ++*clicks == 3;
        }});
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
            EXPECT_TRUE(NothingSelected(*Chooser(d).GetTree()));
            EXPECT_FALSE(Chooser(d).GetOkButton()->IsEnabled());
        }));
        op.steps.push_back(DialogOperator::ClosingClick(ContinueButton));
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(dialog.GetPath(), "");
        EXPECT_TRUE(dialog.ContinuesWithout());
    }
}

TEST_F(TreeFileDialogTest, TextsComeFromTheCatalogAndTheWindowGrowsWithTheTree)
{
    // Serves as the key for the translation, so it must match the text in the program to the
    // letter, line breaks included; otherwise the lookup finds nothing and the English text stays.
    const std::string text =
        "Please select your machine type to load\na predefined parameter set or select the\ndefault parameter file.";
    TempDir resources;
    // Set before the catalog is loaded, because the language file is looked for below this folder.
    // The variable gets its former state back when the object goes out of scope.
    ScopedEnv env{"CORVANTO_RESOURCES", resources.Path().string()};
    BuildTestCatalog(resources.Path() / "lang/Deutsch.mo",
                     {{"Predefined parameters", "Vordefinierte Parameter"},
                      {text, "Bitte wählen Sie Ihren Maschinentyp, um einen\nvordefinierten Parametersatz zu laden, "
                             "oder\nwählen Sie die Standard-Parameterdatei."},
                      {"OK", "Übernehmen"},
                      {"Continue without", "Ohne Parametersatz fortfahren"}});
    ASSERT_TRUE(LoadLanguageCatalog("Deutsch"));
    const auto dialog = MakeChooser();
    // Switches the translation off again as soon as the dialog is built. Its texts were set during
    // construction and stay German, while later tests start without a catalog even if a check
    // below fails.
    LoadLanguageCatalog("");

    EXPECT_EQ(dialog->GetTitle(), "Vordefinierte Parameter");
    auto* label = wxDynamicCast(dialog->FindWindow("ID_STATICTEXT1"), wxStaticText);
    ASSERT_NE(label, nullptr);
    // Compares only the beginning, which is enough to show that the translation is used.
    EXPECT_EQ(label->GetLabel().utf8_string().find("Bitte wählen Sie Ihren"), 0u);
    // The label has a letter outside ASCII, so it is converted from UTF-8 explicitly and does not
    // depend on the locale.
    EXPECT_EQ(dialog->GetOkButton()->GetLabel(), wxString::FromUTF8("Übernehmen"));
    EXPECT_EQ(dialog->GetContinueButton()->GetLabel(), "Ohne Parametersatz fortfahren");
    EXPECT_TRUE(dialog->HasFlag(wxRESIZE_BORDER));
    EXPECT_TRUE(dialog->HasFlag(wxSTAY_ON_TOP));

    DialogOperator op;
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        TreeFileDialog& c = Chooser(d);
        EXPECT_TRUE(Centred(d));
        // Nothing is cut off, and the tree has its minimum of 150 x 150 dialog units.
        for (wxWindow* w : {static_cast<wxWindow*>(d.FindWindow("ID_STATICTEXT1")),
                            static_cast<wxWindow*>(c.GetOkButton()), static_cast<wxWindow*>(c.GetContinueButton())}) {
            EXPECT_GE(w->GetSize().x, w->GetBestSize().x) << w->GetName();
            EXPECT_GE(w->GetSize().y, w->GetBestSize().y) << w->GetName();
        }
        // Dialog units follow the font of the dialog, so the minimum is worked out from the open
        // window and not given in pixels.
        const wxSize minimum = d.ConvertDialogToPixels(wxSize(150, 150));
        // Remembered before the window is enlarged, as the size the growth is measured against.
        const wxSize tree = c.GetTree()->GetSize();
        EXPECT_GE(tree.x, minimum.x);
        EXPECT_GE(tree.y, minimum.y);
        // A larger window gives the room to the tree.
        d.SetSize(d.GetSize() + wxSize(200, 150));
        d.Layout();
        // The tree must take the full 200 and 150 pixels; if the text or the buttons took a share,
        // the sizes would differ.
        EXPECT_EQ(c.GetTree()->GetSize(), tree + wxSize(200, 150));
    }));
    op.steps.push_back(DialogOperator::ClosingClick(ContinueButton));
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
}
