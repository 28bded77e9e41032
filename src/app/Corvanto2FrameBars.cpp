// The main window's bars: the menu bar with its six menus, the page toolbar with its ten
// tools, the status bar of five fields, the three file dialogs, the two picture lists; and
// the view switching that swaps the bars and marks the tools.
#include "app/Corvanto2Frame.h"
#include "cameragui/VideoCam.h"
#include "coregui/PageLayout.h"
#include "dialogsgui/wxImagePanel.h"

#include "app/DeferredStatusBar.h"
#include "app/FrameIds.h"
#include "app/FramePictures.h"
#include "app/MainWindowRules.h"
#include "app/PageRules.h"
#include "runctlgui/RecentFiles.h"

#include "view3d/GCodeGrafic.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <vector>

using namespace FrameIds;

namespace {

// The tools' pictures are this big.
constexpr int ToolPictureSize = 48;


// A tool picture: "images_cr/normal/<name>.png" or "images_cr/pressed/<name>.png",
// relative to the working folder (the resources folder). A file that cannot be loaded
// gives an empty picture, without a message.
wxBitmap LoadToolPicture(const char* name, bool pressed)
{
    // The path is relative, so it follows the process's current folder: for "tb_jog" pressed it is
    // images_cr/pressed/tb_jog.png. Nothing is cached, so a picture is read from disk again at
    // each call.
    const wxString path = wxString::Format("images_cr/%s/%s.png", pressed ? "pressed" : "normal", name);
    wxImage image;
    {
        // wxLogNull mutes wxWidgets logging for as long as it lives. The inner block ends that
        // right after loading, so later messages come through again.
        wxLogNull quiet;
        if (wxFileExists(path)) image.LoadFile(path, wxBITMAP_TYPE_ANY);
    }
    if (image.IsOk()) return wxBitmap(image);
    // The fallback is a fully transparent picture of the normal tool size, so a tool with a
    // missing file still gets a valid bitmap and keeps its place in the bar.
    wxImage empty(ToolPictureSize, ToolPictureSize);
    empty.SetAlpha();
    // SetAlpha() without data allocates the alpha channel but leaves its bytes unset. The fill
    // writes 48 * 48 = 2304 zeros, one per pixel, and without it the empty picture could show as
    // random specks.
    std::fill_n(empty.GetAlpha(), ToolPictureSize * ToolPictureSize, 0);
    return wxBitmap(empty);
}

// One row of the table in BuildToolBar. The texts are held untranslated and looked up when the
// tool is added; separatorsAfter is the number of separators put behind the tool, 0 for none.
struct ToolbarEntry {
    const wxWindowID* id;
    const char* label;
    const char* picture;
    wxItemKind kind;
    const char* shortHelp;
    const char* longHelp;
    int separatorsAfter;
};

} // namespace

// Appends a plain item and returns it, so that a caller can keep the pointer, as BuildMenuBar does
// for two Support items. The menu owns the item and deletes it; callers must not.
wxMenuItem* Corvanto2Frame::AppendItem(wxMenu* menu, wxWindowID id, const wxString& label, const wxString& help,
                                       bool enabled)
{
    wxMenuItem* item = menu->Append(new wxMenuItem(menu, id, label, help, wxITEM_NORMAL));
    if (!enabled) item->Enable(false);
    return item;
}

// Builds the menus once and keeps the bar in menuBar_, because ShowToolbar later takes it off the
// frame and puts it back. Items appended with false start greyed. In a label, the text after a tab
// is the shortcut that wxWidgets binds to the item, so a translation has to keep that part intact.
void Corvanto2Frame::BuildMenuBar()
{
    menuBar_ = new wxMenuBar();

    auto* file = new wxMenu();
    AppendItem(file, ID_MENU_OPEN_NC, _("Open NC-File..."), _("open program file"), true);
    AppendItem(file, ID_MENU_CREATE_NC, _("Create NC-File"), _("Create a empty NC-file"), true);
    AppendItem(file, ID_MENU_IMPORT_DRAWING, _("Import Drawing"), _("Import plt,dxf,ai,eps,ps files"), true);
    AppendItem(file, ID_MENU_OPEN_JOB, _("Open Job"), _("load job file"), false);
    AppendItem(file, ID_MENU_SAVE_JOB, _("Save Job"), _("save job file"), false);
    AppendItem(file, ID_MENU_IMPORT_SETTINGS, _("Import settings"), _("load parameter settings"), true);
    AppendItem(file, ID_MENU_EXPORT_SETTINGS, _("Export settings"), _("save parameter settings"), true);
    AppendItem(file, ID_MENU_QUIT, _("Quit\tAlt-F4"), _("Quit the application"), true);
    menuBar_->Append(file, _("&File"));

    auto* config = new wxMenu();
    AppendItem(config, ID_MENU_MACHINE, _("Machine..."), _("configure machine parameters"), true);
    AppendItem(config, ID_MENU_OFFSETS, _("Offsets..."), _("edit workpiece offsets G54..G59"), true);
    AppendItem(config, ID_MENU_TOOLS, _("Tools..."), wxEmptyString, true);
    AppendItem(config, ID_MENU_HARDWARE, _("Hardware..."), _("select controller hardware"), true);
    AppendItem(config, ID_MENU_MODBUS, _("MODBUS..."), _("configure MODBUS devices and registers"), true);
    AppendItem(config, ID_MENU_CAMERAS, _("Cameras..."), _("Show and setup cameras"), false);
    AppendItem(config, ID_MENU_HOTKEYS, _("Hotkeys..."), wxEmptyString, true);
    AppendItem(config, ID_MENU_MACROS, _("Macros..."), wxEmptyString, true);
    AppendItem(config, ID_MENU_USERS, _("User..."), _("select User and Rights"), false);
    AppendItem(config, ID_MENU_LANGUAGE, _("Language..."), wxEmptyString, true);
    auto* calibration = new wxMenu();
    AppendItem(calibration, ID_MENU_CALIB_PWM, _("PWM output"), wxEmptyString, true);
    AppendItem(calibration, ID_MENU_AXIS_SCALE, _("Axis Scale"), wxEmptyString, false);
    AppendItem(calibration, ID_MENU_SPINDLE_MAPPING, _("Spindle mapping"), wxEmptyString, false);
    // The submenu is filled before it is hung into Configuration, which then owns it and deletes
    // it along with its own items.
    config->Append(ID_MENU_CALIBRATION, _("Calibration"), calibration, wxEmptyString);
    AppendItem(config, ID_MENU_GUI_SETTINGS, _("GUI-Settings"), wxEmptyString, true);
    menuBar_->Append(config, _("Configuration"));

    auto* user = new wxMenu();
    AppendItem(user, ID_MENU_LOGIN, _("Login..."), _("Login as User"), false);
    AppendItem(user, ID_MENU_LOGOUT, _("Logout..."), _("Logout"), false);
    menuBar_->Append(user, _("User"));

    auto* support = new wxMenu();
    remoteSupportItem_ = AppendItem(support, ID_MENU_REMOTE_SUPPORT, _("Remote Support"),
                                    _("Acception of remote support"), true);
    updateItem_ = AppendItem(support, ID_MENU_UPDATE, _("Update"), _("Download Update"), true);
    AppendItem(support, ID_MENU_SUPPORT_REQUEST, _("Send Request"), _("Send a support request"), true);
    AppendItem(support, ID_MENU_LOGFILE_OPTIONS, _("Logfile options..."), wxEmptyString, true);
    menuBar_->Append(support, _("Support"));

    auto* help = new wxMenu();
    AppendItem(help, ID_MENU_USER_MANUAL, _("User Manual"), wxEmptyString, true);
    AppendItem(help, ID_MENU_REFERENCE_MANUAL, _("Reference Manual"), wxEmptyString, true);
    AppendItem(help, ID_MENU_ABOUT, _("About\tF1"), _("Show info about this application"), true);
    menuBar_->Append(help, _("Help"));

    auto* toolbar = new wxMenu();
    AppendItem(toolbar, ID_MENU_SHOW_TOOLBAR, _("Show Toolbar"), wxEmptyString, true);
    menuBar_->Append(toolbar, _("Toolbar"));
    SetMenuBar(menuBar_);

    // The recent-files list is the File menu's second entry; choosing an entry loads it.
    recentFiles_ = new RecentFiles(this);
    recentFiles_->SetCallback([this](const std::string& path, const std::string& drawing) { LoadNcFile(path, drawing); });
    // Positions count from 0, so 1 puts the entry between "Open NC-File..." and "Create NC-File".
    // recentFiles_ is passed as the item's submenu and from then on belongs to the File menu; the
    // member is just a way to reach it. Adding an item above this one means checking the position
    // again.
    file->Insert(1, new wxMenuItem(file, ID_MENU_RECENT_FILES, _("Recent files"), wxEmptyString, wxITEM_NORMAL,
                                   recentFiles_));
}

// Answers true for every id not named here, also for items that BuildMenuBar greyed, such as
// Login. It therefore does not mirror an item's own enabled state.
bool Corvanto2Frame::IsMenuCommandAvailable(wxWindowID id) const
{
    // "Update" only once the update check has found a newer release.
    if (id == ID_MENU_UPDATE) return updateCheckStarted_;
    return true;
}

// Pictures are added in counting order, so a picture's index in its list is the number given to
// MakeJogArrow or MakeMacroIcon. Code that picks a picture by index depends on this order.
void Corvanto2Frame::BuildPictureLists()
{
    jogArrows_.Create(JogArrowSize, JogArrowSize, true, JogArrowCount);
    for (int i = 0; i < JogArrowCount; ++i) jogArrows_.Add(MakeJogArrow(i));
    macroIcons_.Create(MacroIconSize, MacroIconSize, true, MacroIconCount);
    for (int i = 0; i < MacroIconCount; ++i) macroIcons_.Add(MakeMacroIcon(i));
}

// The dialog is made at the first call and reused afterwards, so what was set on it earlier is
// still there at the next call. It is a child of the frame, which destroys it; callers get a
// reference and must not delete it. Its caption is translated once, at creation.
wxFileDialog& Corvanto2Frame::GetOpenFileDialog()
{
    if (!openFileDialog_)
        openFileDialog_ = new wxFileDialog(this, _("Select NC program file"), wxEmptyString, wxEmptyString,
                                           wxFileSelectorDefaultWildcardStr, wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                                           wxDefaultPosition, wxDefaultSize, "wxFileDialog");
    return *openFileDialog_;
}

// Picks a starting folder in three steps: the last used one if it still exists, then the user's
// documents folder, then the home folder. A path on a drive that has since been unplugged thus
// falls through to documents. The stored path is UTF-8 and must be converted as such, or names
// with umlauts would not be found.
wxString Corvanto2Frame::FileDialogFolder(const std::string& lastUsed)
{
    if (!lastUsed.empty() && wxDirExists(wxString::FromUTF8(lastUsed))) return wxString::FromUTF8(lastUsed);
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    return wxDirExists(documents) ? documents : wxGetHomeDir();
}

// Created at first use and owned by the frame, like the open dialog. With the overwrite prompt the
// dialog itself asks before accepting an existing file's name.
wxFileDialog& Corvanto2Frame::GetNewFileDialog()
{
    if (!newFileDialog_)
        newFileDialog_ = new wxFileDialog(this, _("New NC-File..."), wxEmptyString, wxEmptyString,
                                          _(NcFileWildcard), wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                                          wxDefaultPosition, wxDefaultSize, "wxFileDialog");
    return *newFileDialog_;
}

wxFileDialog& Corvanto2Frame::GetUpdateFileDialog()
{
    if (!updateFileDialog_)
        updateFileDialog_ = new wxFileDialog(this, _("Save Updatefile"), wxEmptyString, wxEmptyString, _("*.exe"),
                                             wxFD_DEFAULT_STYLE, wxDefaultPosition, wxDefaultSize, "wxFileDialog");
    return *updateFileDialog_;
}

void Corvanto2Frame::BuildStatusBar()
{
    // A text longer than its field (a program's path) is shortened in its middle, whole in
    // the field's tooltip, and never runs into the next field.
    statusBar_ = new DeferredStatusBar(this, ID_STATUSBAR1,
                                       wxSTB_SIZEGRIP | wxSTB_ELLIPSIZE_MIDDLE | wxSTB_SHOW_TIPS |
                                           wxFULL_REPAINT_ON_RESIZE,
                                       "ID_STATUSBAR1");
    // Positive widths are pixels; negative ones are shares of what the fixed fields leave. In a
    // bar with 1540 usable pixels, 180 + 200 = 380 are fixed and 1160 remain for 300 + 150 + 130 =
    // 580 shares, so the fields get 600, 300, 180, 200 and 260 pixels.
    const int widths[] = {-300, -150, 180, 200, -130};
    const int styles[] = {wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL};
    // The field count is set before the styles, since the styles array has to match the number of
    // fields already in the bar. A new field needs an entry in both arrays and a new count in both
    // calls.
    statusBar_->SetFieldsCount(5, widths);
    statusBar_->SetStatusStyles(5, styles);
    SetStatusBar(statusBar_);
}

void Corvanto2Frame::BuildToolBar()
{
    // Neighbouring radio tools form one group in which a single tool is down, so the four page
    // tools must stay together. The view tools are check tools that toggle independently.
    // wxTRANSLATE merely marks a text for the catalogue; the lookup follows in the loop.
    const ToolbarEntry tools[] = {
        {&ID_TOOL_HOME, wxTRANSLATE("Home"), "tb_Home", wxITEM_RADIO, wxTRANSLATE("Selects the main screen"), "", 0},
        {&ID_TOOL_JOG, wxTRANSLATE("Jog"), "tb_jog", wxITEM_RADIO, wxTRANSLATE("Selects the jog screen"), "", 0},
        {&ID_TOOL_CUSTOM, wxTRANSLATE("Custom"), "tb_custom", wxITEM_RADIO, wxTRANSLATE("Selects the macro screen"), "", 0},
        {&ID_TOOL_DIAG, wxTRANSLATE("Diag"), "tb_diag", wxITEM_RADIO, wxTRANSLATE("Selects the diagnose screen"), "", 2},
        {&ID_TOOL_GCODE, wxTRANSLATE("GCode"), "tb_gcode", wxITEM_CHECK, wxTRANSLATE("Shows/Hide the G-Code programm"), "", 0},
        {&ID_TOOL_CAM, wxTRANSLATE("Cam"), "tb_cam", wxITEM_CHECK, wxTRANSLATE("Enables or disabled the cam view window"),
         wxTRANSLATE("Shows/Hides the camera window"), 0},
        {&ID_TOOL_GRAFIC, wxTRANSLATE("Grafic"), "tb_3d", wxITEM_CHECK, wxTRANSLATE("Shows/Hides the grafic window"), "", 2},
        {&ID_TOOL_IMPORT, wxTRANSLATE("Import"), "tb_import", wxITEM_NORMAL, wxTRANSLATE("Import a drawing and convert to NC-Code"), "", 0},
        {&ID_TOOL_KEYB, wxTRANSLATE("Keyb"), "tb_keyb", wxITEM_NORMAL, wxTRANSLATE("Calls a virtual keyboard"), "", 2},
        {&ID_TOOL_SHOWMENU, wxTRANSLATE("ShowMenu"), "tb_menu", wxITEM_NORMAL, wxTRANSLATE("Hide the toolbar and shows the menu"), "", 0},
    };
    toolBar_ = new wxToolBar(this, ID_TOOLBAR1, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL, "ID_TOOLBAR1");
    toolBar_->SetToolBitmapSize(wxSize(ToolPictureSize, ToolPictureSize));
    for (const ToolbarEntry& t : tools) {
        // A missing long help is not looked up: gettext catalogues store their header under the
        // empty id, and that header could otherwise appear as help text.
        const wxString longHelp = *t.longHelp ? wxGetTranslation(t.longHelp) : wxString();
        toolBar_->AddTool(*t.id, wxGetTranslation(t.label), LoadToolPicture(t.picture, false), wxNullBitmap, t.kind,
                          wxGetTranslation(t.shortHelp), longHelp);
        for (int i = 0; i < t.separatorsAfter; ++i) toolBar_->AddSeparator();
    }
    // Realize has to come after the tools and separators are added, because it is what lays them
    // out and makes them appear.
    toolBar_->Realize();
    SetToolBar(toolBar_);
}

// Changes the picture and leaves the toggle state alone. FindById gives null for a tool that is
// not in the bar, and such a call does nothing.
void Corvanto2Frame::SetToolPicture(wxToolBarToolBase* tool, const char* picture, bool pressed)
{
    if (tool) toolBar_->SetToolNormalBitmap(tool->GetId(), LoadToolPicture(picture, pressed));
}

// The two groups take their state from different places. For the views the member flags decide,
// and both toggle state and picture are set from them; for the pages the toolbar's own radio state
// is read and just the picture follows.
void Corvanto2Frame::UpdateToolbarImages()
{
    const struct {
        wxWindowID id;
        const char* picture;
        bool on;
    } views[] = {{ID_TOOL_GCODE, "tb_gcode", showGCode_}, {ID_TOOL_GRAFIC, "tb_3d", show3D_}, {ID_TOOL_CAM, "tb_cam", showCam_}};
    for (const auto& v : views) {
        // Toggling from code raises no tool event, so this does not run the view commands again.
        toolBar_->ToggleTool(v.id, v.on);
        SetToolPicture(toolBar_->FindById(v.id), v.picture, v.on);
    }
    const struct {
        wxWindowID id;
        const char* picture;
    } pages[] = {{ID_TOOL_HOME, "tb_Home"}, {ID_TOOL_JOG, "tb_jog"}, {ID_TOOL_CUSTOM, "tb_custom"}, {ID_TOOL_DIAG, "tb_diag"}};
    for (const auto& p : pages) SetToolPicture(toolBar_->FindById(p.id), p.picture, toolBar_->GetToolState(p.id));
}

// Applies the three view flags to the window: settles which views can be shown, shares out the
// height, attaches or releases the camera display, then redraws the tools and lays out the sizers.
// Call it after changing showGCode_, show3D_ or showCam_.
void Corvanto2Frame::LayoutViews()
{
    // The frame's size is taken before anything changes and set again at the end, so switching a
    // view leaves the window as large as it was.
    const wxSize size = GetSize();
    const int leftHeight = leftColumn_->GetSize().GetHeight();
    const int boxHeight = programBox_->GetSize().GetHeight();
    // Without a camera object, or one without cameras, the camera view cannot be shown; at
    // least one view always is.
    const MainWindowRules::ViewFlags views =
        MainWindowRules::ResolveViews({showGCode_, show3D_, showCam_}, camera_ && camera_->GetCameraCount() > 0);
    // The settled flags are written back, so the tools and the next call work with what is really
    // shown. A camera view asked for without a camera ends up as showCam_ false and its tool goes
    // up again.
    showGCode_ = views.gcode;
    show3D_ = views.view3d;
    showCam_ = views.cam;
    // Counts the visible views, 1 to 3, as the divisor for the shares: program list and 3D view
    // without the camera give 2.
    const int shown = int(showGCode_) + int(show3D_) + int(showCam_);
    // Shares of the view column; never negative, however low the window.
    const PageRules::ViewHeights heights = PageRules::ShareViewHeight(leftHeight, boxHeight, shown);
    // The program's buttons (Start, Run-from, Stop ...) stay: they are the cycle controls
    // of the window. Only the list goes, and with it the box's share of the column.
    programBox_->ShowItems(true);
    // This must follow ShowItems(true), which shows everything in the box, the list included; in
    // the reverse order a hidden list would come back.
    programBox_->Show(programList_, showGCode_);
    // Proportion 0 keeps the box at the height its buttons need, while 1 lets it take part in
    // sharing the spare height of the column.
    if (wxSizerItem* box = viewColumn_->GetItem(programBox_)) box->SetProportion(showGCode_ ? 1 : 0);
    viewColumn_->Show(imagePanel_, showCam_);
    viewColumn_->Show(view_, show3D_);
    if (showGCode_) programList_->SetSize(programList_->GetSize().GetWidth(), heights.programList);
    if (show3D_) view_->SetSize(programBox_->GetSize().GetWidth(), heights.share);
    // The camera view holds a display slot of camera 1 while it is shown.
    if (camera_) {
        // A negative slot means that none is held. The test keeps repeated layouts from attaching
        // a second display while the camera view stays visible.
        if (showCam_ && camDisplaySlot_ < 0) {
            camera_->IsAvailable(1);
            camDisplaySlot_ = camera_->AttachDisplay(1, imagePanel_, VideoCam::ImagePanel);
        }
        if (showCam_) {
            // Runs at every layout with the camera shown, not just when attaching, so the display
            // is told about a changed panel size.
            camera_->SetDisplaySize(camDisplaySlot_, imagePanel_->GetSize().x, imagePanel_->GetSize().y);
        } else {
            camera_->IsAvailable(1);
            camera_->DetachDisplay(camDisplaySlot_);
            // Marks the slot as given up, so that the next time the camera view is shown a new one
            // is attached.
            camDisplaySlot_ = -1;
        }
    }
    // Comes after the flags are settled, as the tools are drawn from them.
    UpdateToolbarImages();
    programBox_->Layout();
    viewColumn_->Layout();
    leftColumn_->Layout();
    if (wxWindow* page = FindWindow(ID_PANEL2)) LayOutPage(page);
    SetSize(size);
}

void Corvanto2Frame::SelectPageByTool(int page)
{
    // Selecting through the notebook raises the page-change events, whose handler sets the
    // tools' toggle states; selecting the page shown sends nothing.
    notebook_->SetSelection(static_cast<size_t>(page));
    // The pictures follow the page shown, which is not the page asked for when its right
    // was refused.
    page = notebook_->GetSelection();
    const struct {
        wxWindowID id;
        const char* picture;
        int page;
    } tools[] = {{ID_TOOL_HOME, "tb_Home", PageProgram},
                 {ID_TOOL_JOG, "tb_jog", PageJogSetup},
                 {ID_TOOL_CUSTOM, "tb_custom", PageCustom},
                 {ID_TOOL_DIAG, "tb_diag", PageDiagnostics}};
    // At most one tool is drawn pressed. If the notebook shows a page that is not in the table,
    // all four get their normal picture.
    for (const auto& t : tools) SetToolPicture(toolBar_->FindById(t.id), t.picture, t.page == page);
}

// Menu bar and toolbar take turns: showing one removes the other. The frame's size is noted first
// because the fitting below changes it.
void Corvanto2Frame::ShowToolbar(bool show)
{
    const wxSize size = GetSize();
    if (show) {
        // Setting null detaches the menu bar without deleting it. menuBar_ stays valid, and the
        // other branch attaches the same bar again with its items and their states.
        SetMenuBar(nullptr);
        toolBar_->Show();
    } else {
        SetMenuBar(menuBar_);
        toolBar_->Hide();
    }
    notebook_->Refresh(true);
    if (wxSizer* panelSizer = FindWindow(ID_PANEL1)->GetSizer()) {
        // Fit shrinks the frame to its contents and SetSizeHints makes that its minimum size,
        // measured with the bar now in place. KeepMinimumSize follows because SetSizeHints
        // overwrites the minimum set before.
        panelSizer->Fit(this);
        panelSizer->SetSizeHints(this);
        KeepMinimumSize();
    }
    notebook_->Refresh(true);
    // Restores the size from before the switch, which Fit has changed; it has to come after the
    // sizer calls.
    SetSize(size);
    Refresh();
}
