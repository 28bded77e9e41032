// The hot-wire cutting dialog opened as the drawing import opens it on a foam cutter
// (ShowHotwireDialog), driven with real clicks and keys: the files page with its side
// choices and the shared file dialog, the preview's pan and zoom, and the entity set that
// goes with the dialog.
#include "camgui/HotwireDialog.h"

#include "CamFormTest.h"
#include "DialogOperator.h"
#include "GuiPump.h"
#include "ScreenImage.h"
#include "Screenshot.h"
#include "ScopedLogFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path HotwirePictures() { return fs::path(CORVANTO_BUILD_DIR) / "artefacts"; }

template <typename T>
T* HotwireNamed(wxDialog& d, const char* name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, &d));
}

HotwireDialog& AsHotwire(wxDialog& d) { return dynamic_cast<HotwireDialog&>(d); }

wxString LabelOf(wxDialog& d, const char* name) { return HotwireNamed<wxStaticText>(d, name)->GetLabel(); }

// Chooses the radio box's item and reports it as a click does (GTK's radio items are no
// windows of their own that a test could click).
DialogOperator::Step SelectType(const char* name, int n)
{
    return DialogOperator::Do([name, n](wxDialog& d) {
        auto* box = HotwireNamed<wxRadioBox>(d, name);
        box->SetSelection(n);
        wxCommandEvent event(wxEVT_RADIOBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(n);
        box->GetEventHandler()->ProcessEvent(event);
    });
}

// Clicks the "Open file" button until the file dialog is up, and notes the filter it
// offers.
DialogOperator::Step OpenFileDialog(const char* button, std::vector<std::string>& filters)
{
    return DialogOperator::Click([button](wxDialog& d) { return wxWindow::FindWindowByName(button, &d); },
                                 [&filters](wxDialog& d) {
                                     auto* files = dynamic_cast<wxFileDialog*>(&d);
                                     if (files) filters.push_back(files->GetWildcard().utf8_string());
                                     return files != nullptr;
                                 });
}

// In the file dialog: the path chosen and OK, or Cancel. The chooser is answered by its
// own buttons' commands, not by keys: a key sent again while the chooser closes would go
// to the hot-wire dialog and end it.
void AnswerFileDialog(wxDialog& d, int id)
{
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(&d);
    d.GetEventHandler()->ProcessEvent(event);
}

void ChoosePath(DialogOperator& op, const std::string& path)
{
    op.steps.push_back(DialogOperator::Do([path](wxDialog& d) { dynamic_cast<wxFileDialog&>(d).SetPath(path); }));
    // The chooser selects the file once it has read its folder.
    op.steps.push_back({[path](wxDialog& d) {
                            if (dynamic_cast<wxFileDialog&>(d).GetPath().utf8_string() == path) AnswerFileDialog(d, wxID_OK);
                            return false;
                        },
                        true});
}

void CancelFileDialog(DialogOperator& op)
{
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { AnswerFileDialog(d, wxID_CANCEL); }, true));
}

// The preview's pixels as the screen shows them that are not of the colour.
int HotwirePixelsOtherThan(wxWindow* pane, const wxColour& colour)
{
    const wxImage image = ScreenImageOf(pane);
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) != colour) ++n;
    return n;
}

// A step done once the preview has been drawn.
DialogOperator::Step WaitDrawn()
{
    return {[](wxDialog& d) { return AsHotwire(d).View().Drawn; }};
}

std::size_t HotwireCount(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HotwireDialogTest : public CamFormTest {
protected:
    TempDir dir_;
};

} // namespace

TEST_F(HotwireDialogTest, FilesPageChoosesEachSidesFileAndLoadsNothing)
{
    const std::string east = dir_.Write("contours/wing root.dxf", "0\nEOF\n").string();
    const std::string west = dir_.Write("contours/tip.dat", "tip\n").string();
    std::vector<std::string> wildcards;
    int hotwireOpened = 0;
    DialogOperator op;
    op.onOpen = [&](wxDialog& d) {
        if (auto* files = dynamic_cast<wxFileDialog*>(&d)) {
            EXPECT_EQ(files->GetMessage(), "Select file");
            return;
        }
        ++hotwireOpened;
        EXPECT_EQ(d.GetTitle(), "Hotwire cutting cam");
        EXPECT_EQ(d.GetClientSize(), wxSize(800, 500));
        auto* notebook = HotwireNamed<wxNotebook>(d, "ID_NOTEBOOK1");
        ASSERT_NE(notebook, nullptr);
        EXPECT_EQ(notebook->GetSelection(), 0);
        EXPECT_EQ(notebook->GetPageText(0), "Files");
        EXPECT_EQ(notebook->GetPageText(1), "Setting sides");
        EXPECT_EQ(notebook->GetPageText(2), "Workpiece");
        EXPECT_TRUE(HotwireNamed<wxButton>(d, "ID_BUTTON1")->IsEnabled());
        EXPECT_FALSE(HotwireNamed<wxButton>(d, "ID_BUTTON2")->IsEnabled());
        EXPECT_EQ(HotwireNamed<wxRadioBox>(d, "ID_RADIOBOX1")->GetStringSelection(), "dxf");
        EXPECT_EQ(HotwireNamed<wxRadioBox>(d, "ID_RADIOBOX2")->GetStringSelection(), "none");
        for (const char* name : {"ID_STATICTEXT1", "ID_STATICTEXT2"}) {
            EXPECT_EQ(LabelOf(d, name), "filename") << name;
            EXPECT_FALSE(HotwireNamed<wxStaticText>(d, name)->IsEnabled()) << name;
        }
    };
    op.steps.push_back(WaitDrawn());
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { EXPECT_TRUE(SaveScreenshotIn(&d, HotwirePictures(), "files")); }));

    // The west type: dxf and dat enable the button and empty the name, none disables it.
    op.steps.push_back(SelectType("ID_RADIOBOX2", 1));
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        EXPECT_TRUE(HotwireNamed<wxButton>(d, "ID_BUTTON2")->IsEnabled());
        EXPECT_EQ(LabelOf(d, "ID_STATICTEXT2"), "");
        EXPECT_FALSE(HotwireNamed<wxStaticText>(d, "ID_STATICTEXT2")->IsEnabled());
    }));
    op.steps.push_back(SelectType("ID_RADIOBOX2", 2));
    op.steps.push_back(OpenFileDialog("ID_BUTTON2", wildcards));
    ChoosePath(op, west);
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_EQ(LabelOf(d, "ID_STATICTEXT2"), wxString::FromUTF8(west));
        EXPECT_EQ(AsHotwire(d).Cut().West.Path(), west);
    }));
    op.steps.push_back(SelectType("ID_RADIOBOX2", 1));
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        EXPECT_TRUE(HotwireNamed<wxButton>(d, "ID_BUTTON2")->IsEnabled());
        EXPECT_EQ(LabelOf(d, "ID_STATICTEXT2"), "") << "another type empties the name";
    }));
    op.steps.push_back(SelectType("ID_RADIOBOX2", 0));
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        EXPECT_FALSE(HotwireNamed<wxButton>(d, "ID_BUTTON2")->IsEnabled());
        EXPECT_EQ(LabelOf(d, "ID_STATICTEXT2"), "");
    }));

    // East: a dxf chosen, then a dat file dialog left with Cancel empties the name.
    op.steps.push_back(OpenFileDialog("ID_BUTTON1", wildcards));
    ChoosePath(op, east);
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_EQ(LabelOf(d, "ID_STATICTEXT1"), wxString::FromUTF8(east));
        EXPECT_TRUE(SaveScreenshotIn(&d, HotwirePictures(), "east-chosen"));
        HotwireNamed<wxRadioBox>(d, "ID_RADIOBOX1")->SetSelection(1);
    }));
    op.steps.push_back(OpenFileDialog("ID_BUTTON1", wildcards));
    CancelFileDialog(op);
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        EXPECT_EQ(LabelOf(d, "ID_STATICTEXT1"), "") << "Cancel leaves the name empty";
        EXPECT_EQ(AsHotwire(d).Cut().East.Path(), "");
    }));
    // The other pages: empty fields, hide switches cleared, the tooltips.
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        auto* notebook = HotwireNamed<wxNotebook>(d, "ID_NOTEBOOK1");
        for (int i = 1; i <= 11; ++i) {
            auto* field = HotwireNamed<wxTextCtrl>(d, ("ID_TEXTCTRL" + std::to_string(i)).c_str());
            ASSERT_NE(field, nullptr) << i;
            EXPECT_EQ(field->GetValue(), "") << i;
        }
        EXPECT_FALSE(HotwireNamed<wxCheckBox>(d, "ID_CHECKBOX1")->GetValue());
        EXPECT_FALSE(HotwireNamed<wxCheckBox>(d, "ID_CHECKBOX2")->GetValue());
        EXPECT_EQ(HotwireNamed<wxRadioBox>(d, "ID_RADIOBOX2")->GetToolTipText(),
                  "If \"none\" is selected, the same file as for East side was used for West side.");
        EXPECT_EQ(HotwireNamed<wxTextCtrl>(d, "ID_TEXTCTRL10")->GetToolTipText(),
                  "The offset from the origin of the machine, the north side.");
        EXPECT_EQ(HotwireNamed<wxTextCtrl>(d, "ID_TEXTCTRL11")->GetToolTipText(),
                  "Length beween east side and west side. The length of the finished workpiece.");
        EXPECT_EQ(HotwireNamed<wxTextCtrl>(d, "ID_TEXTCTRL9")->GetToolTip(), nullptr);
        notebook->SetSelection(1);
        EXPECT_TRUE(SaveScreenshotIn(&d, HotwirePictures(), "setting-sides"));
        notebook->SetSelection(2);
        EXPECT_TRUE(SaveScreenshotIn(&d, HotwirePictures(), "workpiece"));
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));

    {
        const ScopedLogFile log(dir_.Path(), 9, -1);
        ASSERT_TRUE(log.IsOpen());
        ShowHotwireDialog(frame_);
    }
    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    EXPECT_EQ(wildcards, (std::vector<std::string>{"*.dat", "*.dxf", "*.dat"}));
    // One for the dialog's new post-processor, one for the west choice; the east ones
    // clear nothing.
    EXPECT_EQ(HotwireCount(dir_.Read("log.txt"), "PPClear executed"), 2u);

    // Cancel ends it the same way: nothing is asked, nothing follows.
    op.steps.push_back(WaitDrawn());
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    ShowHotwireDialog(frame_);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(hotwireOpened, 2);
    EXPECT_TRUE(op.boxes.empty());
}

TEST_F(HotwireDialogTest, PreviewPansAndZoomsAndStartsAgainWithEachDialog)
{
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        const PreviewView& view = AsHotwire(d).View();
        EXPECT_EQ(view.OffsetX, 0.0);
        EXPECT_EQ(view.OffsetY, 0.0);
        EXPECT_EQ(view.Zoom, 1.0);
        EXPECT_FALSE(view.Drawn) << "not before the first paint";
        EXPECT_GE(AsHotwire(d).Preview()->GetSize().GetWidth(), 400);
    };
    op.steps.push_back(WaitDrawn());
    // The pointer rests on the preview, where no tooltip of the controls can cover it.
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        const wxRect r = AsHotwire(d).Preview()->GetScreenRect();
        wxUIActionSimulator().MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    }));
    op.steps.push_back({[](wxDialog& d) {
        const wxRect r = AsHotwire(d).Preview()->GetScreenRect();
        return r.Contains(wxGetMousePosition());
    }});
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        wxWindow* pane = AsHotwire(d).Preview();
        EXPECT_TRUE(SaveScreenshotIn(&d, HotwirePictures(), "preview"));
        EXPECT_EQ(HotwirePixelsOtherThan(pane, pane->GetBackgroundColour()), 0) << "the plain background";
    }));
    // A left drag of (+15, -5), then a right drag of 10 pixels down.
    auto drag = [](int button, int dx, int dy) {
        return DialogOperator::Do([=](wxDialog& d) {
            const wxRect r = AsHotwire(d).Preview()->GetScreenRect();
            const int x = r.x + r.width / 2;
            const int y = r.y + r.height / 2;
            wxUIActionSimulator sim;
            sim.MouseMove(x, y);
            sim.MouseDown(button);
            sim.MouseMove(x + dx, y + dy);
            sim.MouseUp(button);
        });
    };
    op.steps.push_back(drag(wxMOUSE_BTN_LEFT, 15, -5));
    op.steps.push_back({[](wxDialog& d) { return !AsHotwire(d).Preview()->HasCapture() && AsHotwire(d).View().OffsetX != 0; }});
    op.steps.push_back(drag(wxMOUSE_BTN_RIGHT, 0, 10));
    op.steps.push_back({[](wxDialog& d) { return AsHotwire(d).View().Zoom != 1.0; }});
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        const PreviewView& view = AsHotwire(d).View();
        EXPECT_EQ(view.OffsetX, 15.0);
        EXPECT_EQ(view.OffsetY, -5.0);
        EXPECT_NEAR(view.Zoom, 1.1, 1e-12);
        wxWindow* pane = AsHotwire(d).Preview();
        PumpPending();
        EXPECT_EQ(HotwirePixelsOtherThan(pane, pane->GetBackgroundColour()), 0) << "an empty set shows nothing";
    }));
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { d.Close(); }, true));
    ShowHotwireDialog(frame_);
    EXPECT_TRUE(op.steps.empty());

    // The next dialog starts again at offsets 0, 0 and zoom 1 (checked when it opens).
    op.steps.push_back(WaitDrawn());
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { d.Close(); }, true));
    ShowHotwireDialog(frame_);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 2);
}

TEST_F(HotwireDialogTest, TheEntitySetGoesWithTheDialog)
{
    std::vector<std::weak_ptr<const PostProcessor>> watches;
    DialogOperator op;
    op.onOpen = [&](wxDialog& d) { watches.push_back(AsHotwire(d).Cut().WatchEntities()); };
    for (int i = 0; i < 20; ++i) {
        op.steps.push_back(DialogOperator::Do([i](wxDialog& d) { d.EndModal(i % 2 ? wxID_OK : wxID_CANCEL); }, true));
        ShowHotwireDialog(frame_);
    }
    ASSERT_EQ(watches.size(), 20u);
    for (const auto& watch : watches) EXPECT_TRUE(watch.expired());

    // Destroying a dialog that was never shown releases it as well.
    std::weak_ptr<const PostProcessor> watch;
    {
        HotwireDialog dialog(frame_);
        watch = dialog.Cut().WatchEntities();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}
