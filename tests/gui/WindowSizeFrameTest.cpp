// The main window's size on the shipped mill: a first start (no size stored) takes most
// of the screen, centred on it; at its minimum size no control of any page is cut off by
// the window or by the panel it stands in; a Save of the machine configuration leaves the
// Jog/Setup page's controls where they stood.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "configgui/ConfigDialog.h"

#include "DialogOperator.h"
#include "NoticeSteps.h"

#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

class WindowSizeFrameTest : public MillFrameTest {
protected:
    // The controls shown inside `window` that reach beyond its client area, by name;
    // lists, editors and views are not looked into (their parts scroll).
    static void FindClipped(wxWindow* window, std::string& clipped)
    {
        const wxSize client = window->GetClientSize();
        for (wxWindow* child : window->GetChildren()) {
            // The frame's bars stand outside its client area.
            if (!child->IsShown() || child->IsTopLevel() || dynamic_cast<wxStatusBar*>(child) ||
                dynamic_cast<wxToolBar*>(child))
                continue;
            const wxRect r = child->GetRect();
            if (r.x < -1 || r.y < -1 || r.GetRight() > client.x || r.GetBottom() > client.y)
                clipped += child->GetName().utf8_string() + " [" + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                           std::to_string(r.width) + "x" + std::to_string(r.height) + " in " +
                           window->GetName().utf8_string() + " " + std::to_string(client.x) + "x" +
                           std::to_string(client.y) + "]\n";
            if (!dynamic_cast<wxListCtrl*>(child)) FindClipped(child, clipped);
        }
    }
    // Where each control shown on the window stands on the screen, by name.
    static void FindPlaces(wxWindow* window, std::map<std::string, wxRect>& places, const std::string& path = {})
    {
        // Named by the path of names from the page down, and by their number among the
        // children of the same name (many are just "panel").
        std::map<std::string, int> seen;
        for (wxWindow* child : window->GetChildren()) {
            if (!child->IsShown() || child->IsTopLevel()) continue;
            const std::string name = child->GetName().utf8_string();
            const int n = seen[name]++;
            const std::string key = path + "/" + name + (n > 0 ? "#" + std::to_string(n) : "");
            places[key] = child->GetScreenRect();
            // A list's inside moves as the list scrolls.
            if (!dynamic_cast<wxListCtrl*>(child)) FindPlaces(child, places, key);
        }
    }
    // The differences between two such lists, one control a line: a control that moved, or
    // that grew or shrank by more than the pixel a text's measure may change by.
    static std::string Moved(const std::map<std::string, wxRect>& before, const std::map<std::string, wxRect>& after)
    {
        const auto text = [](const wxRect& r) {
            return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                   std::to_string(r.height);
        };
        std::string moved;
        for (const auto& [name, rect] : before) {
            const auto now = after.find(name);
            if (now == after.end())
                moved += name + " " + text(rect) + " -> hidden\n";
            else if (now->second.GetPosition() != rect.GetPosition() ||
                     std::abs(now->second.width - rect.width) > 2 || std::abs(now->second.height - rect.height) > 2)
                moved += name + " " + text(rect) + " -> " + text(now->second) + "\n";
        }
        for (const auto& [name, rect] : after)
            if (!before.contains(name)) moved += name + " shown at " + text(rect) + "\n";
        return moved;
    }
    std::string ClippedOnPage(int page)
    {
        frame->GetNotebook()->SetSelection(static_cast<size_t>(page));
        wxWindow* panel = frame->GetNotebook()->GetPage(static_cast<size_t>(page));
        // Shown, and laid out in the size the notebook gives it.
        EXPECT_TRUE(PumpUntil([&] { return panel->IsShownOnScreen() && panel->GetSize().y > 100; }));
        PumpPending();
        std::string clipped;
        FindClipped(frame, clipped);
        return clipped;
    }
};

} // namespace

TEST_F(WindowSizeFrameTest, AFirstStartTakesMostOfTheScreenCentred)
{
    const wxRect area = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(frame)))).GetClientArea();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    const wxRect rect = frame->GetRect();
    EXPECT_GE(rect.width, area.width * 85 / 100) << rect.width << " of " << area.width;
    EXPECT_GE(rect.height, area.height * 85 / 100) << rect.height << " of " << area.height;
    EXPECT_TRUE(area.Contains(rect)) << "on the screen";
    EXPECT_NEAR(rect.x + rect.width / 2, area.x + area.width / 2, 2);
    EXPECT_NEAR(rect.y + rect.height / 2, area.y + area.height / 2, 2);
    EXPECT_EQ(ClippedOnPage(Corvanto2Frame::PageProgram), "");
    SaveScreenshot(frame);
}

TEST_F(WindowSizeFrameTest, AtItsMinimumSizeNoControlIsCutOff)
{
    const wxSize minimum = frame->GetMinSize();
    frame->SetSize(minimum);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetSize() == minimum; }));
    for (int page : {Corvanto2Frame::PageProgram, Corvanto2Frame::PageJogSetup, Corvanto2Frame::PageDiagnostics,
                     Corvanto2Frame::PageCustom})
        EXPECT_EQ(ClippedOnPage(page), "") << "page " << page;
    frame->GetNotebook()->SetSelection(Corvanto2Frame::PageProgram);
    SaveScreenshot(frame);
}

TEST_F(WindowSizeFrameTest, TheJogPageKeepsItsLayoutWhenTheConfigurationIsSaved)
{
    // The operator aims at the page's controls after a Save as before it.
    frame->GetNotebook()->SetSelection(Corvanto2Frame::PageJogSetup);
    wxWindow* page = frame->FindWindow(FrameIds::ID_PANEL3);
    ASSERT_TRUE(PumpUntil([&] { return page->IsShownOnScreen() && page->GetSize().y > 100; }));
    // The window was drawn and its controls measured again in the fonts they show.
    ASSERT_TRUE(PumpUntil([&] { return frame->HasMeasuredOnceDrawn(); }));
    PumpPending();
    std::map<std::string, wxRect> before;
    FindPlaces(page, before);
    EXPECT_TRUE(SaveScreenshot(frame, "before"));

    // Save with nothing changed, the backup advice answered.
    DialogOperator op;
    op.steps = {DialogOperator::ClosingClick([](wxDialog& d) -> wxWindow* {
                    return dynamic_cast<ConfigDialog&>(d).GetControls().save;
                }),
                AnswerNotice(false)};
    wxCommandEvent command(wxEVT_MENU, FrameIds::ID_MENU_MACHINE);
    frame->ProcessWindowEvent(command);
    EXPECT_TRUE(op.steps.empty());
    PumpPending();
    std::map<std::string, wxRect> after;
    FindPlaces(page, after);
    EXPECT_TRUE(SaveScreenshot(frame, "after"));
    EXPECT_EQ(Moved(before, after), "");
}
