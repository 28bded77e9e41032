// The main window's frame, menus, toolbar and status bar as the operator finds them, and
// the commands of the bars that the window carries out itself: swapping toolbar and menu
// bar, choosing pages, the view tools, clearing the messages, quitting and the title.
#include "app/DeferredStatusBar.h"
#include "app/FrameIds.h"
#include "app/FramePictures.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/ParaFile.h"
#include "coregui/MessageList.h"
#include "coregui/MessageMirror.h"
#include "view3d/GCodeGrafic.h"

#include "FrameFixture.h"
#include "RunAsOrdinaryUser.h"

#include <gtest/gtest.h>

#include <wx/choicdlg.h>
#include <wx/listctrl.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace FrameIds;

namespace {

// The pixels of a tool's picture file, to compare with what a tool shows.
wxImage PictureFile(const char* face, const char* name)
{
    // The path is relative, so the tests must run from the directory that holds images_cr. A file
    // that cannot be loaded yields an image that is not Ok, which Difference reports as -1.
    return wxImage(wxString::Format("images_cr/%s/%s.png", face, name), wxBITMAP_TYPE_PNG);
}

// The mean difference of two pictures per pixel and channel, colours weighted by their
// opacity (a bitmap made from a picture keeps it only up to the rounding of premultiplied
// alpha); -1 for pictures of different sizes.
double Difference(const wxImage& a, const wxImage& b)
{
    // A picture that failed to load is treated like one of another size, because an invalid image
    // has no pixel data to read. The result is then negative, so a caller has to check the sign
    // before it compares against an upper bound.
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return -1;
    const int n = a.GetWidth() * a.GetHeight();
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        // A picture without an alpha channel counts as opaque, so it can still equal one whose
        // alpha is 255 throughout.
        const int alphaA = a.HasAlpha() ? a.GetAlpha()[i] : 255;
        const int alphaB = b.HasAlpha() ? b.GetAlpha()[i] : 255;
        sum += std::abs(alphaA - alphaB);
        // Each colour is multiplied by its own picture's alpha, and the division brings the result
        // back to the 0 to 255 scale. Two transparent pixels of different colours therefore add
        // nothing, while colours 200 and 210 at alpha 51 add 10 * 51 / 255 = 2.
        for (int k = 0; k < 3; ++k)
            sum += std::abs(a.GetData()[3 * i + k] * alphaA - b.GetData()[3 * i + k] * alphaB) / 255.0;
    }
    // Four values were summed per pixel, alpha and three colours. Opaque pictures whose colours
    // all differ by 1 give 3 / 4 = 0.75.
    return sum / (4.0 * n);
}

// Tells whether two pictures are equal up to rounding: a mean difference below one step of 255
// passes. Because it is a mean, a change confined to a few pixels of a large picture can pass as
// well.
bool SamePixels(const wxImage& a, const wxImage& b)
{
    const double d = Difference(a, b);
    // The lower bound turns the -1 for unusable or differently sized pictures into "not the same";
    // without it that value would pass as a tiny difference.
    return d >= 0 && d < 1.0;
}

// Compares the tool's current bitmap with both faces of its picture. Matching the expected face
// alone would prove little if the two files looked alike, so the tool must also differ from the
// other face. Any face but "pressed" is checked against "pressed".
bool ToolShows(wxToolBar* bar, wxWindowID id, const char* face, const char* name)
{
    const wxImage shown = bar->FindById(id)->GetNormalBitmap().ConvertToImage();
    const char* other = strcmp(face, "pressed") == 0 ? "normal" : "pressed";
    return SamePixels(shown, PictureFile(face, name)) && !SamePixels(shown, PictureFile(other, name));
}

// Sends a tool's or a menu item's command as a click would, from the toolbar.
void Click(wxToolBar* bar, wxWindowID id)
{
    // The event is handled before ProcessEvent returns, and as a command event it travels up from
    // the toolbar to its parents. No native click takes place, so the toolkit does not toggle the
    // tool itself: a tool state checked afterwards is what the window's handler left.
    wxCommandEvent event(wxEVT_TOOL, id);
    event.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(event);
}

// Answers every modal dialog without showing it (native message boxes cannot be closed
// from the program), noting each one.
class DialogAnswers : public wxModalDialogHook {
public:
    // The hook works from construction to destruction, since the base class unregisters it in its
    // destructor. The scope of an instance therefore decides which dialogs it answers.
    explicit DialogAnswers(std::function<int(wxDialog&)> answer) : answer_(std::move(answer)) { Register(); }
    std::vector<wxString> titles;
    // Filled for message boxes alone, so it can be shorter than titles, and the same index need
    // not mean the same dialog.
    std::vector<wxString> texts;

protected:
    // Called by the toolkit when a dialog is about to become modal. A result other than wxID_NONE
    // becomes the result of ShowModal and the dialog does not appear.
    int Enter(wxDialog* dialog) override
    {
        // A message box keeps its caption and message in members of its own, so both are read
        // through its class; other dialogs are noted by their window title.
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            titles.push_back(box->GetCaption());
            texts.push_back(box->GetMessage());
        } else {
            titles.push_back(dialog->GetTitle());
        }
        // The callback gets the dialog itself, so it could also set a selection before answering.
        // Returning wxID_NONE from it would show the dialog and block the test.
        return answer_(*dialog);
    }
    // The base class declares this pure virtual, so it needs a body even though nothing has to be
    // done here.
    void Exit(wxDialog*) override {}

private:
    std::function<int(wxDialog&)> answer_;
};

// Ties a page tool to the base name of its picture files and to the index of the notebook page it
// selects.
struct PageTool {
    wxWindowID id;
    const char* picture;
    int page;
};
// The page tools in toolbar order (made on use: the ids are drawn at program load).
std::vector<PageTool> PageTools()
{
    // Toolbar order and page order differ: the third tool, Custom, selects page 3, and the fourth,
    // Diag, selects page 2. Tests must use the page member, not the position in this list.
    return {{ID_TOOL_HOME, "tb_Home", 0}, {ID_TOOL_JOG, "tb_jog", 1}, {ID_TOOL_CUSTOM, "tb_custom", 3}, {ID_TOOL_DIAG, "tb_diag", 2}};
}

} // namespace

// Checks the state before any bar command, then switches to the toolbar, because the tools' marks
// are checked with the toolbar visible.
TEST_F(Corvanto2FrameTest, AFirstStartOpensWithTheMenuBarOnTheProgramPage)
{
    PumpPending();
    // At least the window's own minimum (more where the pages need more).
    EXPECT_GE(frame->GetMinSize().x, Corvanto2Frame::MinWidth);
    EXPECT_GE(frame->GetMinSize().y, Corvanto2Frame::MinHeight);
    EXPECT_GE(frame->GetSize().GetWidth(), Corvanto2Frame::MinWidth);
    EXPECT_GE(frame->GetSize().GetHeight(), Corvanto2Frame::MinHeight);
    // The menu bar, with the toolbar kept hidden behind its "Show Toolbar".
    ASSERT_NE(frame->GetKeptMenuBar(), nullptr);
    // The kept menu bar is the window's own pointer, which stays valid while the bar is detached;
    // GetMenuBar tells whether it is attached now, and is null once the toolbar has replaced it.
    EXPECT_EQ(frame->GetMenuBar(), frame->GetKeptMenuBar());
    wxToolBar* bar = frame->GetPageToolBar();
    // Hidden does not mean detached: the toolbar is already the frame's toolbar while the menu bar
    // is in use.
    ASSERT_EQ(frame->GetToolBar(), bar);
    EXPECT_FALSE(bar->IsShown());
    EXPECT_EQ(bar->GetName(), "ID_TOOLBAR1");

    wxNotebook* book = frame->GetNotebook();
    ASSERT_EQ(book->GetPageCount(), 4u);
    const char* titles[] = {"Program", "Jog/Setup", "Diagnostics", "Custom"};
    // The panel names do not follow the page order: ID_PANEL5 is page 2 and ID_PANEL4 is page 3.
    const char* panels[] = {"ID_PANEL2", "ID_PANEL3", "ID_PANEL5", "ID_PANEL4"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(book->GetPageText(i), titles[i]);
        EXPECT_EQ(book->GetPage(i)->GetName(), panels[i]);
    }
    EXPECT_EQ(book->GetSelection(), 0);

    // Once the toolbar is chosen, the page shown marks its tool with the pressed picture;
    // the program text and the 3D view are shown, the camera view is not.
    wxCommandEvent showToolbar(wxEVT_MENU, ID_MENU_SHOW_TOOLBAR);
    // The command is carried out within this call; the pump after it lets the layout and paint
    // events that follow from it run.
    frame->ProcessWindowEvent(showToolbar);
    PumpPending();
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(bar->IsShown());
    for (const PageTool& t : PageTools()) {
        // Page 0 is selected, so Home alone may be down. State and picture are checked separately,
        // because the window changes the picture itself and the two could drift apart.
        EXPECT_EQ(bar->GetToolState(t.id), t.page == 0) << t.picture;
        EXPECT_TRUE(ToolShows(bar, t.id, t.page == 0 ? "pressed" : "normal", t.picture)) << t.picture;
    }
    EXPECT_TRUE(bar->GetToolState(ID_TOOL_GCODE));
    EXPECT_TRUE(bar->GetToolState(ID_TOOL_GRAFIC));
    EXPECT_FALSE(bar->GetToolState(ID_TOOL_CAM));
    EXPECT_TRUE(ToolShows(bar, ID_TOOL_GCODE, "pressed", "tb_gcode"));
    EXPECT_TRUE(ToolShows(bar, ID_TOOL_GRAFIC, "pressed", "tb_3d"));
    EXPECT_TRUE(ToolShows(bar, ID_TOOL_CAM, "normal", "tb_cam"));
    EXPECT_TRUE(ToolShows(bar, ID_TOOL_SHOWMENU, "normal", "tb_menu"));

    // The size handler has put the size into the title.
    const wxSize size = frame->GetSize();
    // The expected text is built from the size the window really has, as the pages' minimum or the
    // window manager may have made it larger than asked for.
    EXPECT_EQ(frame->GetTitle(), wxString::Format("Corvanto2 Mainscreen @%dx%d", size.x, size.y));
    frame->Raise();
    PumpPending();
    EXPECT_TRUE(SaveScreenshot(frame));
}

TEST_F(Corvanto2FrameTest, ToolbarHoldsTheTenToolsInTheirGroups)
{
    struct Tool {
        wxWindowID id;
        const char* label;
        wxItemKind kind;
        const char* shortHelp;
        const char* longHelp;
        int position;
        bool enabled;
    };
    // The table is local, so it is built when the test runs, after the tool ids have been drawn at
    // program load.
    const Tool tools[] = {
        {ID_TOOL_HOME, "Home", wxITEM_RADIO, "Selects the main screen", "", 0, true},
        {ID_TOOL_JOG, "Jog", wxITEM_RADIO, "Selects the jog screen", "", 1, true},
        {ID_TOOL_CUSTOM, "Custom", wxITEM_RADIO, "Selects the macro screen", "", 2, true},
        {ID_TOOL_DIAG, "Diag", wxITEM_RADIO, "Selects the diagnose screen", "", 3, true},
        {ID_TOOL_GCODE, "GCode", wxITEM_CHECK, "Shows/Hide the G-Code programm", "", 6, true},
        {ID_TOOL_CAM, "Cam", wxITEM_CHECK, "Enables or disabled the cam view window", "Shows/Hides the camera window", 7, true},
        {ID_TOOL_GRAFIC, "Grafic", wxITEM_CHECK, "Shows/Hides the grafic window", "", 8, true},
        {ID_TOOL_IMPORT, "Import", wxITEM_NORMAL, "Import a drawing and convert to NC-Code", "", 11, true},
        {ID_TOOL_KEYB, "Keyb", wxITEM_NORMAL, "Calls a virtual keyboard", "", 12, true},
        {ID_TOOL_SHOWMENU, "ShowMenu", wxITEM_NORMAL, "Hide the toolbar and shows the menu", "", 15, true},
    };
    wxToolBar* bar = frame->GetPageToolBar();
    // Ten tools and six separators. The gaps in the position column, 4, 5, 9, 10, 13 and 14, are
    // the places of the separators, which are checked at the end.
    ASSERT_EQ(bar->GetToolsCount(), 16u);
    for (const Tool& t : tools) {
        wxToolBarToolBase* tool = bar->FindById(t.id);
        // Ends the test on a missing tool, since the checks below dereference the pointer.
        ASSERT_NE(tool, nullptr) << t.label;
        EXPECT_EQ(tool->GetLabel(), t.label);
        EXPECT_EQ(tool->GetKind(), t.kind) << t.label;
        EXPECT_EQ(tool->GetShortHelp(), t.shortHelp) << t.label;
        EXPECT_EQ(tool->GetLongHelp(), t.longHelp) << t.label;
        EXPECT_EQ(bar->GetToolPos(t.id), t.position) << t.label;
        EXPECT_EQ(bar->GetToolEnabled(t.id), t.enabled) << t.label;
        EXPECT_EQ(tool->GetNormalBitmap().GetSize(), wxSize(48, 48)) << t.label;
    }
    for (int separator : {4, 5, 9, 10, 13, 14}) EXPECT_TRUE(bar->GetToolByPos(separator)->IsSeparator()) << separator;
}

TEST_F(Corvanto2FrameTest, MenusHoldTheirItemsInTheirStates)
{
    struct Item {
        const char* menu;
        wxWindowID id;
        const char* label;
        const char* help;
        bool enabled;
    };
    // Enabled as the window starts; commands of subsystems not built yet are disabled.
    const Item items[] = {
        {"&File", ID_MENU_OPEN_NC, "Open NC-File...", "open program file", true},
        {"&File", ID_MENU_RECENT_FILES, "Recent files", "", true},
        {"&File", ID_MENU_CREATE_NC, "Create NC-File", "Create a empty NC-file", true},
        {"&File", ID_MENU_IMPORT_DRAWING, "Import Drawing", "Import plt,dxf,ai,eps,ps files", true},
        {"&File", ID_MENU_OPEN_JOB, "Open Job", "load job file", false},
        {"&File", ID_MENU_SAVE_JOB, "Save Job", "save job file", false},
        {"&File", ID_MENU_IMPORT_SETTINGS, "Import settings", "load parameter settings", true},
        {"&File", ID_MENU_EXPORT_SETTINGS, "Export settings", "save parameter settings", true},
        {"&File", ID_MENU_QUIT, "Quit\tAlt-F4", "Quit the application", true},
        {"Configuration", ID_MENU_MACHINE, "Machine...", "configure machine parameters", true},
        {"Configuration", ID_MENU_OFFSETS, "Offsets...", "edit workpiece offsets G54..G59", true},
        {"Configuration", ID_MENU_TOOLS, "Tools...", "", true},
        {"Configuration", ID_MENU_HARDWARE, "Hardware...", "select controller hardware", true},
        {"Configuration", ID_MENU_MODBUS, "MODBUS...", "configure MODBUS devices and registers", true},
        {"Configuration", ID_MENU_CAMERAS, "Cameras...", "Show and setup cameras", true},
        {"Configuration", ID_MENU_HOTKEYS, "Hotkeys...", "", true},
        {"Configuration", ID_MENU_MACROS, "Macros...", "", true},
        {"Configuration", ID_MENU_USERS, "User...", "select User and Rights", true},
        {"Configuration", ID_MENU_LANGUAGE, "Language...", "", true},
        {"Configuration", ID_MENU_CALIBRATION, "Calibration", "", true},
        {"Configuration", ID_MENU_GUI_SETTINGS, "GUI-Settings", "", true},
        {"User", ID_MENU_LOGIN, "Login...", "Login as User", true},
        {"User", ID_MENU_LOGOUT, "Logout...", "Logout", true},
        {"Support", ID_MENU_REMOTE_SUPPORT, "Remote Support", "Acception of remote support", false},
        {"Support", ID_MENU_UPDATE, "Update", "Download Update", false},
        {"Support", ID_MENU_SUPPORT_REQUEST, "Send Request", "Send a support request", true},
        {"Support", ID_MENU_LOGFILE_OPTIONS, "Logfile options...", "", true},
        {"Help", ID_MENU_USER_MANUAL, "User Manual", "", true},
        {"Help", ID_MENU_REFERENCE_MANUAL, "Reference Manual", "", true},
        {"Help", ID_MENU_ABOUT, "About\tF1", "Show info about this application", true},
        {"Toolbar", ID_MENU_SHOW_TOOLBAR, "Show Toolbar", "", true},
    };
    const char* titles[] = {"&File", "Configuration", "User", "Support", "Help", "Toolbar"};
    wxMenuBar* bar = frame->GetKeptMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 6u);
    // The titles are confirmed before the item loop, which looks the menus up by these same texts.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(bar->GetMenuLabel(i), titles[i]);

    // The items are checked by place as well as by id. Entries of one menu must therefore stand
    // together in the table and in menu order.
    size_t position = 0;
    const char* menuOfPrevious = "";
    for (const Item& item : items) {
        // A new menu title restarts the count: the nine "&File" entries take positions 0 to 8, and
        // "Machine..." is then looked for at position 0 of "Configuration".
        if (strcmp(item.menu, menuOfPrevious) != 0) position = 0;
        menuOfPrevious = item.menu;
        wxMenu* menu = bar->GetMenu(static_cast<size_t>(bar->FindMenu(item.menu)));
        // Keeps the position inside the menu, because the lookup below returns null beyond its end
        // and the result is used at once.
        ASSERT_LT(position, menu->GetMenuItemCount()) << item.label;
        wxMenuItem* found = menu->FindItemByPosition(position++);
        EXPECT_EQ(found->GetId(), item.id) << item.label;
        // GetItemLabel returns the text with its accelerator, which is why the table spells out
        // "Quit\tAlt-F4" and "About\tF1".
        EXPECT_EQ(found->GetItemLabel(), item.label);
        EXPECT_EQ(found->GetHelp(), item.help) << item.label;
        EXPECT_EQ(found->IsEnabled(), item.enabled) << item.label;
        EXPECT_FALSE(found->IsCheckable()) << item.label;
    }
    // Fixes the length of the File menu, so that nothing can follow Quit unnoticed.
    EXPECT_EQ(bar->GetMenu(0)->GetMenuItemCount(), 9u);
    EXPECT_TRUE(bar->FindItem(ID_MENU_RECENT_FILES)->IsSubMenu());

    // The Calibration sub-menu: all three are on (this window runs without user management,
    // so every right is held).
    wxMenu* calibration = bar->FindItem(ID_MENU_CALIBRATION)->GetSubMenu();
    // An item without a sub-menu gives null here, and the count below would then dereference it.
    ASSERT_NE(calibration, nullptr);
    ASSERT_EQ(calibration->GetMenuItemCount(), 3u);
    const char* calibrationLabels[] = {"PWM output", "Axis Scale", "Spindle mapping"};
    const bool calibrationEnabled[] = {true, true, true};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calibration->FindItemByPosition(i)->GetItemLabel(), calibrationLabels[i]);
        EXPECT_EQ(calibration->FindItemByPosition(i)->IsEnabled(), calibrationEnabled[i]) << calibrationLabels[i];
    }
    ASSERT_EQ(frame->GetMessagePopupMenu().GetMenuItemCount(), 1u);
    EXPECT_EQ(frame->GetMessagePopupMenu().FindItemByPosition(0)->GetItemLabel(), "Clear");
}

// The getters return references to dialogs that the window keeps, so a setting made through one
// call is still there at the next.
TEST_F(Corvanto2FrameTest, FileDialogsAreMadeOnceAndKept)
{
    wxFileDialog& open = frame->GetOpenFileDialog();
    // Comparing addresses proves that the second call made no new dialog.
    EXPECT_EQ(&open, &frame->GetOpenFileDialog());
    EXPECT_EQ(open.GetMessage(), "Select NC program file");
    EXPECT_TRUE(open.HasFlag(wxFD_OPEN | wxFD_FILE_MUST_EXIST));
    EXPECT_EQ(open.GetParent(), frame);
    // Each user sets the filter it needs on the one dialog.
    open.SetWildcard(NcFileWildcard);
    EXPECT_EQ(frame->GetOpenFileDialog().GetWildcard(), NcFileWildcard);
    wxFileDialog& create = frame->GetNewFileDialog();
    EXPECT_EQ(create.GetMessage(), "New NC-File...");
    EXPECT_TRUE(create.HasFlag(wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
    EXPECT_EQ(frame->GetUpdateFileDialog().GetMessage(), "Save Updatefile");
    EXPECT_EQ(frame->GetUpdateFileDialog().GetWildcard(), "*.exe");
}

TEST_F(Corvanto2FrameTest, StatusBarFieldsKeepTheirWidthsWhenTheWindowResizes)
{
    auto* status = dynamic_cast<wxStatusBar*>(frame->FindWindow("ID_STATUSBAR1"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(frame->GetStatusBar(), status);
    ASSERT_EQ(status->GetFieldsCount(), 5);
    // Positive widths are pixels, negative ones are shares of what the fixed fields leave. In a
    // bar 1600 pixels wide, 1600 - 380 = 1220 is split 300 : 150 : 130, roughly 631, 316 and 273
    // before borders.
    const int widths[] = {-300, -150, 180, 200, -130};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(status->GetStatusWidth(i), widths[i]) << i;
        EXPECT_EQ(status->GetStatusStyle(i), wxSB_NORMAL) << i;
    }
    // Fixed fields keep their pixels; the others share the rest 300 : 150 : 130.
    for (int width : {1600, 1200}) {
        frame->SetSize(width, 800);
        // The bar follows the frame through events, so its size is awaited, with 40 pixels allowed
        // for the frame's own edges.
        ASSERT_TRUE(PumpUntil([&] { return status->GetSize().GetWidth() > width - 40; }));
        PumpPending();
        wxRect rects[5];
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(status->GetFieldRect(i, rects[i]));
        // A field's rectangle leaves out the space between fields. The gap between the first two
        // measures that space, and adding it to the inner width gives the width that was asked
        // for.
        const int border = rects[1].x - (rects[0].x + rects[0].width);
        EXPECT_NEAR(rects[2].width + border, 180, 2) << width;
        EXPECT_NEAR(rects[3].width + border, 200, 2) << width;
        // The shares are compared as ratios, because the absolute widths change with the window:
        // 300 / 150 is 2, and 300 / 130 is about 2.31. The tolerance absorbs borders and rounding
        // to whole pixels.
        EXPECT_NEAR(double(rects[0].width) / rects[1].width, 2.0, 0.05) << width;
        EXPECT_NEAR(double(rects[0].width) / rects[4].width, 300.0 / 130.0, 0.05) << width;
    }
}

TEST_F(Corvanto2FrameTest, AStatusFieldsNewTextIsDrawnWithTheNextPaint)
{
    wxStatusBar* status = frame->GetStatusBar();
    // A window not yet on screen gets no paint events, so the test would have nothing to observe;
    // the pump after this clears the paints of the first show.
    ASSERT_TRUE(PumpUntil([&] { return status->IsShownOnScreen(); }));
    PumpPending();
    wxRect field;
    ASSERT_TRUE(status->GetFieldRect(2, field));
    bool writing = false;
    int paintsWhileWriting = 0;
    bool fieldPainted = false;
    // This handler runs before the status bar's own painting, and Skip passes the event on;
    // without Skip the bar would not be drawn. The update region is valid during a paint event, so
    // it has to be read here.
    status->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        // The flag is set just around the write, so this counts paints that happen inside
        // SetStatusText itself.
        if (writing) ++paintsWhileWriting;
        if (status->GetUpdateRegion().Contains(field) != wxOutRegion) fieldPainted = true;
        event.Skip();
    });
    // The poll writes the field on a line change: the write itself draws nothing (which
    // would wait for the X server), the window's next paint draws the field.
    writing = true;
    // Field 2 is the one measured above; a paint of another field does not set fieldPainted.
    status->SetStatusText("Line 5/9 = 55.56% ", 2);
    writing = false;
    EXPECT_EQ(paintsWhileWriting, 0);
    EXPECT_EQ(status->GetStatusText(2), "Line 5/9 = 55.56% ");
    EXPECT_TRUE(PumpUntil([&] { return fieldPainted; }));
}

// While the window is narrower than the bar's fixed fields (a later start lays the window
// out at 2 x 1 pixels before its first show), a field has no room, and a new text in it
// asks for no paint: the toolkit's drawing library reports a negative rectangle as a bug.
TEST(DeferredStatusBarTest, AFieldWithoutRoomAsksForNoPaint)
{
    auto* top = new wxFrame(nullptr, wxID_ANY, "narrow", wxDefaultPosition, wxSize(160, 120));
    auto* bar = new DeferredStatusBar(top, wxID_ANY);
    // The fixed fields need 180 + 200 = 380 pixels, far more than the 160 of this window, so
    // nothing is left for the proportional ones.
    const int widths[] = {-300, -150, 180, 200, -130};
    bar->SetFieldsCount(5, widths);
    top->SetStatusBar(bar);
    top->Show();
    ASSERT_TRUE(PumpUntil([&] { return bar->IsShownOnScreen(); }));
    PumpPending();
    wxRect field;
    ASSERT_TRUE(bar->GetFieldRect(0, field));
    // Makes sure the situation under test really exists: with a field of positive width, the check
    // for a clean error output would pass without testing anything.
    ASSERT_LT(field.width, 0) << "the fixed fields take more than the window";

    // The pump belongs inside the capture, since a deferred paint would print its complaint there
    // and not during the write. The capture has to be ended before another can begin.
    testing::internal::CaptureStderr();
    bar->SetStatusText("Line 5/9", 0);
    PumpPending();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("Invalid rectangle"), std::string::npos) << printed;
    // The text is stored even though there is no room to draw it, so it can appear later.
    EXPECT_EQ(bar->GetStatusText(0), "Line 5/9");

    // With room again the field is drawn with the text.
    bool fieldPainted = false;
    // The rectangle is asked for at each paint, because the field's place and width change with
    // the resize that follows.
    bar->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        wxRect room;
        if (bar->GetFieldRect(0, room) && bar->GetUpdateRegion().Contains(room) != wxOutRegion) fieldPainted = true;
        event.Skip();
    });
    // At 900 pixels, 900 - 380 = 520 are left to share, and field 0 gets 300 / 580 of them, about
    // 269.
    top->SetSize(900, 200);
    EXPECT_TRUE(PumpUntil([&] { return fieldPainted; }));
    // Destroy puts off the deletion of a top-level window until the event loop is idle. The loop
    // is pumped until the window is gone, so that it is not left over for later tests.
    top->Destroy();
    PumpUntil([] { return wxTopLevelWindows.empty(); });
}

TEST_F(Corvanto2FrameTest, ShowMenuAndShowToolbarSwapTheBarsAtTheSameSize)
{
    frame->SetSize(1300, 900);
    PumpPending();
    // Both sizes are read after the pump, so the later comparisons use what the window actually
    // got and not what was requested.
    const wxSize size = frame->GetSize();
    const wxSize minimum = frame->GetMinSize();
    wxToolBar* bar = frame->GetPageToolBar();

    Click(bar, ID_TOOL_SHOWMENU);
    PumpPending();
    EXPECT_EQ(frame->GetMenuBar(), frame->GetKeptMenuBar());
    EXPECT_FALSE(bar->IsShown());
    EXPECT_EQ(frame->GetSize(), size);

    // The menu bar's items kept their states while it was detached.
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(ID_MENU_OPEN_JOB));
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ID_MENU_SHOW_TOOLBAR));
    wxCommandEvent showToolbar(wxEVT_MENU, ID_MENU_SHOW_TOOLBAR);
    frame->ProcessWindowEvent(showToolbar);
    PumpPending();
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(bar->IsShown());
    EXPECT_EQ(frame->GetSize(), size);
    // Each bar takes a different amount of space; a minimum that changed with the swap could alter
    // how small the operator can make the window.
    EXPECT_EQ(frame->GetMinSize(), minimum);
}

TEST_F(Corvanto2FrameTest, PageToolsChooseTheirPagesAndMarkTheirTools)
{
    wxToolBar* bar = frame->GetPageToolBar();
    const std::vector<PageTool> tools = PageTools();
    // The order runs through pages 1, 2, 3 and 0, then chooses Home a second time. That last step
    // selects the page already shown, where its tool must stay marked although the page does not
    // change.
    for (const PageTool& chosen : {tools[1], tools[3], tools[2], tools[0], tools[0]}) {
        Click(bar, chosen.id);
        EXPECT_EQ(frame->GetNotebook()->GetSelection(), chosen.page) << chosen.picture;
        for (const PageTool& t : PageTools()) {
            EXPECT_EQ(bar->GetToolState(t.id), t.id == chosen.id) << chosen.picture << " " << t.picture;
            // All four tools are checked after each choice, so a picture left pressed on the
            // previous page's tool is found too.
            EXPECT_TRUE(ToolShows(bar, t.id, t.id == chosen.id ? "pressed" : "normal", t.picture))
                << chosen.picture << " " << t.picture;
        }
    }
    // Choosing a tab of the notebook marks the tool as well.
    frame->GetNotebook()->SetSelection(2);
    // SetSelection sends the page-change events, as ChangeSelection would not, and so reaches the
    // window the way a click on the tab does.
    EXPECT_TRUE(bar->GetToolState(ID_TOOL_DIAG));
    EXPECT_TRUE(ToolShows(bar, ID_TOOL_DIAG, "pressed", "tb_diag"));
    EXPECT_TRUE(ToolShows(bar, ID_TOOL_HOME, "normal", "tb_Home"));
}

TEST_F(Corvanto2FrameTest, ViewToolsKeepOneViewAndRefuseTheCameraWithoutOne)
{
    wxToolBar* bar = frame->GetPageToolBar();
    // No camera object: the camera view stays hidden.
    Click(bar, ID_TOOL_CAM);
    // The refusal has to show in the view state, the tool state and the picture alike, or the
    // toolbar would claim a view that is not there.
    EXPECT_FALSE(frame->IsShowingCam());
    EXPECT_FALSE(bar->GetToolState(ID_TOOL_CAM));
    EXPECT_TRUE(ToolShows(bar, ID_TOOL_CAM, "normal", "tb_cam"));

    // Program text and 3D view both start shown. The clicks below lead to text alone, then a
    // refused attempt to hide the text, then both views again, and finally the 3D view alone.
    Click(bar, ID_TOOL_GRAFIC);
    EXPECT_FALSE(frame->IsShowing3D());
    EXPECT_FALSE(frame->GetView()->IsShown());
    EXPECT_TRUE(ToolShows(bar, ID_TOOL_GRAFIC, "normal", "tb_3d"));
    // Hiding the last view leaves the program text shown.
    Click(bar, ID_TOOL_GCODE);
    EXPECT_TRUE(frame->IsShowingGCode());
    EXPECT_TRUE(frame->GetProgramList()->IsShown());
    EXPECT_TRUE(bar->GetToolState(ID_TOOL_GCODE));
    EXPECT_TRUE(ToolShows(bar, ID_TOOL_GCODE, "pressed", "tb_gcode"));
    // The 3D view alone: the program's buttons stay with it.
    Click(bar, ID_TOOL_GRAFIC);
    Click(bar, ID_TOOL_GCODE);
    EXPECT_TRUE(frame->GetView()->IsShown());
    EXPECT_FALSE(frame->GetProgramList()->IsShown());
    // The button is checked because it shares the program area with the hidden list: hiding the
    // list must not take its button row along.
    EXPECT_TRUE(frame->FindWindow(ID_BITMAPBUTTON8)->IsShown());
}

TEST_F(Corvanto2FrameTest, ClearEmptiesTheMessageListAndItsMirrors)
{
    std::vector<MessageMirror*> mirrors;
    FindAll(frame, mirrors);
    ASSERT_EQ(mirrors.size(), 3u);
    Print("first");
    Print("second");
    auto* list = dynamic_cast<MessageList*>(TheMessageList.load());
    ASSERT_NE(list, nullptr);
    // Confirms that there is something to clear; an empty list would make the checks after the
    // command meaningless.
    ASSERT_EQ(list->GetItemCount(), 2);

    wxCommandEvent clear(wxEVT_MENU, ID_MENU_CLEAR_MESSAGES);
    frame->ProcessWindowEvent(clear);
    // The list brings its display up to date after the command, so the counts are read once no
    // update is pending.
    ASSERT_TRUE(PumpUntil([&] { return !list->IsUpdatePending(); }));
    EXPECT_EQ(list->GetItemCount(), 0);
    for (MessageMirror* mirror : mirrors) EXPECT_EQ(mirror->GetItemCount(), 0);
}

TEST_F(Corvanto2FrameTest, TitleCarriesTheWindowSize)
{
    // The second size differs by one pixel in height, so a title that is not renewed on a small
    // resize fails.
    for (const wxSize size : {wxSize(1280, 800), wxSize(1280, 799)}) {
        frame->SetSize(size);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetSize() == size; })) << size.y;
        PumpPending();
        EXPECT_EQ(frame->GetTitle(), wxString::Format("Corvanto2 Mainscreen @%dx%d", size.x, size.y));
    }
}

TEST_F(Corvanto2FrameTest, QuitIsRefusedWhileTheMachineRuns)
{
    // F60 is 60 units a minute, so a move of 100 units lasts about 100 seconds and the machine is
    // still busy when Quit arrives.
    ActiveBackEnd.load()->RunText("G1 X100 F60");
    ASSERT_TRUE(PumpUntil([] { return ActiveBackEnd.load()->IsBusy(); }));
    wxCommandEvent quit(wxEVT_MENU, ID_MENU_QUIT);
    frame->ProcessWindowEvent(quit);
    PumpPending();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Machine running");
    EXPECT_EQ(messages[0].text, "Please stop the machine, first.");
    // A refused Quit must leave the closing sequence unstarted, otherwise the window would be half
    // closed with the machine still moving.
    EXPECT_EQ(frame->GetCloseState(), Corvanto2Frame::CloseOpen);
    EXPECT_FALSE(wxTopLevelWindows.empty());
}

TEST_F(Corvanto2FrameTest, QuitClosesTheWindowAndSavesWhatTheOperatorChanged)
{
    // The width is an unusual number, so that finding "1234" in the settings file later points to
    // this window's placement.
    frame->SetSize(1234, 777);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetSize() == wxSize(1234, 777); }));
    PumpPending();
    wxCommandEvent quit(wxEVT_MENU, ID_MENU_QUIT);
    frame->ProcessWindowEvent(quit);
    // The window deletes itself after closing, so the pointer is dropped before the pump lets that
    // happen.
    frame = nullptr;
    ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
    // The globals that refer to the window's machine and message list must be cleared, because
    // other code reaches those objects through them.
    EXPECT_EQ(ActiveBackEnd.load(), nullptr);
    EXPECT_EQ(TheMessageList.load(), nullptr);
    // The window's placement is stored and written with the GUI settings.
    EXPECT_EQ(TheGuiParameters.GetWindowGeometry(0).width, 1234);
    EXPECT_NE(root_.Read("GuiSettings.txt").find("1234"), std::string::npos);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Corvanto2FrameTest, LanguageMenuStoresTheChosenLanguage)
{
    // The test uses the first catalog below, and front() on an empty list is undefined.
    ASSERT_FALSE(FindLanguageCatalogs().empty()) << "the build's language catalogs are missing";
    {
        // Cancelled: nothing changes, no message.
        DialogAnswers cancel([](wxDialog&) { return wxID_CANCEL; });
        wxCommandEvent language(wxEVT_MENU, ID_MENU_LANGUAGE);
        frame->ProcessWindowEvent(language);
        // One title means that cancelling ended the command after the choice. The hook goes away
        // with this block, so the next one answers alone.
        ASSERT_EQ(cancel.titles.size(), 1u);
        EXPECT_EQ(cancel.titles[0], "Corvanto2 translation");
        EXPECT_EQ(TheGeneralConfig.Language.Get(), "");
    }
    DialogAnswers ok([](wxDialog&) { return wxID_OK; });
    wxCommandEvent language(wxEVT_MENU, ID_MENU_LANGUAGE);
    frame->ProcessWindowEvent(language);
    // First the choice, then the notice. The choice is no message box, so texts holds one entry
    // while titles holds two.
    ASSERT_EQ(ok.titles.size(), 2u);
    EXPECT_EQ(ok.titles[1], "Language selection");
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_NE(ok.texts[0].find("The language has been changed"), wxString::npos);
    // The choice dialog is answered without being shown, so its preset entry counts as chosen, and
    // that is the first catalog.
    EXPECT_EQ(TheGeneralConfig.Language.Get(), FindLanguageCatalogs().front());
    EXPECT_NE(root_.Read("ParameterTable.txt").find("Language=" + FindLanguageCatalogs().front()), std::string::npos);
    // Each modal dialog must have been counted out again, even though the hook ended it before it
    // appeared.
    EXPECT_EQ(frame->GetModalDepth(), 0);
    LoadLanguageCatalog("");
}

// On a data folder the operator may not write, the chosen language is told unsaved (the
// table keeps it for the next save) and no box says that it has been changed.
TEST_F(Corvanto2FrameTest, ALanguageTheFolderRefusesIsToldAndNotCalledChanged)
{
    const std::vector<std::string> catalogs = FindLanguageCatalogs();
    ASSERT_FALSE(catalogs.empty()) << "the build's language catalogs are missing";
    {
        // The folder is closed first and the user changed second, because permissions alone do not
        // hold back a superuser. At the end of the block the guards are undone in reverse order.
        const ReadOnlyFolder folder(root_.Path());
        const RunAsOrdinaryUser user;
        // Tries the catalog as the changed user before the real check: a catalog that cannot be
        // read would fail for a reason unrelated to the folder. Skipping still runs the
        // destructors of both guards.
        if (!LoadLanguageCatalog(catalogs.front())) GTEST_SKIP() << "an ordinary user cannot read the build's catalogs";
        LoadLanguageCatalog("");
        DialogAnswers ok([](wxDialog&) { return wxID_OK; });
        wxCommandEvent language(wxEVT_MENU, ID_MENU_LANGUAGE);
        frame->ProcessWindowEvent(language);
        ASSERT_EQ(ok.titles.size(), 1u) << "only the choice: no box says the language has been changed";
        EXPECT_EQ(ok.titles[0], "Corvanto2 translation");
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "System error!");
    // rfind starting at 0 can match at the beginning alone, so this checks a prefix. The system's
    // own reason follows the colon and varies, so it is left out.
    EXPECT_EQ(messages[0].text.rfind("Could not write Parameterfile.\n" + (root_.Path() / "ParameterTable.txt").string() +
                                         ": ",
                                     0),
              0u)
        << messages[0].text;
    EXPECT_EQ(TheGeneralConfig.Language.Get(), catalogs.front());
    // The modified mark is what lets a later save write the language that is so far held in
    // memory.
    EXPECT_TRUE(ParameterTableFile.IsModified());
    EXPECT_EQ(root_.Read("ParameterTable.txt").find("Language=" + catalogs.front()), std::string::npos);
    LoadLanguageCatalog("");
}

TEST_F(Corvanto2FrameTest, PicturesForTheJogPageAndTheMacrosAreBuiltIn)
{
    const wxImageList& arrows = frame->GetJogArrows();
    ASSERT_EQ(arrows.GetImageCount(), JogArrowCount);
    for (int i = 0; i < JogArrowCount; ++i) {
        const wxBitmap arrow = arrows.GetBitmap(i);
        ASSERT_TRUE(arrow.IsOk()) << i;
        EXPECT_EQ(arrow.GetSize(), wxSize(JogArrowSize, JogArrowSize)) << i;
    }
    // The straight arrows are one arrow turned; the plus and minus arrows add a badge.
    const wxImage up = arrows.GetBitmap(JogArrowUp).ConvertToImage();
    // Turning the up arrow by 180 degrees must give the down arrow; the comparison tolerates small
    // rounding differences.
    EXPECT_TRUE(SamePixels(up.Rotate180(), arrows.GetBitmap(JogArrowDown).ConvertToImage()));
    // All sizes were found equal above, so a "not the same" here comes from the pixels and not
    // from the size check.
    EXPECT_FALSE(SamePixels(up, arrows.GetBitmap(JogArrowUpPlus).ConvertToImage()));
    EXPECT_FALSE(SamePixels(arrows.GetBitmap(JogArrowUpPlus).ConvertToImage(),
                            arrows.GetBitmap(JogArrowUpMinus).ConvertToImage()));
    const wxImageList& icons = frame->GetMacroIcons();
    // The count is asserted first, so the loop does not ask for icons that the list lacks.
    ASSERT_EQ(icons.GetImageCount(), MacroIconCount);
    for (int i = 0; i < MacroIconCount; ++i)
        EXPECT_EQ(icons.GetBitmap(i).GetSize(), wxSize(MacroIconSize, MacroIconSize)) << i;
}
