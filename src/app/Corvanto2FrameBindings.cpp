// The main window's binding table: every operator action on the window ends in one of
// its members. Each binding is made at run time on the frame itself, for one window id
// and one event type; command events of the controls travel up to the frame, so a
// binding holds for its control wherever it sits and whether or not it exists yet.
#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"

#include <wx/bookctrl.h>
#include <wx/listctrl.h>
#include <wx/spinbutt.h>
#include <wx/tglbtn.h>

using namespace FrameIds;

// One row: binds (on) or unbinds the handler for the row's id and the event type.
#define FRAME_BINDING(SOURCE, WINDOW_ID, TAG, HANDLER)                                          \
    Binding                                                                                      \
    {                                                                                            \
        SOURCE, WINDOW_ID, TAG, #HANDLER, [](Corvanto2Frame& frame, const Binding& row, bool on) { \
            if (!on) return frame.Unbind(TAG, &Corvanto2Frame::HANDLER, &frame, row.id);        \
            frame.Bind(TAG, &Corvanto2Frame::HANDLER, &frame, row.id);                           \
            return true;                                                                         \
        }                                                                                        \
    }

// Holds the frame's event wiring as data and applies it in one pass. Each row joins a window id
// and an event type to a frame member, and its lambda captures nothing: the frame and the row come
// in as arguments, so one table serves whichever frame is passed. The table is built on the first
// call and shared from then on, while MakeBindings walks it and asks each row to connect itself.
// Several ids may share one handler, as the home buttons do, and one id may have several rows with
// different event types, as ID_SPINBUTTON1 does for up and down.
const std::vector<Corvanto2Frame::Binding>& Corvanto2Frame::GetBindings()
{
    // The spin button's line-up and line-down events (wxEVT_SCROLL_LINEUP/LINEDOWN) carry a
    // wxSpinEvent; wxEVT_SPIN_UP/DOWN are the same event types with that class.
    static const std::vector<Binding> bindings = {
        // Program page.
        FRAME_BINDING("ID_BITMAPBUTTON4", ID_BITMAPBUTTON4, wxEVT_BUTTON, OnStartStopButton),
        FRAME_BINDING("ID_BITMAPBUTTON5", ID_BITMAPBUTTON5, wxEVT_BUTTON, OnStartStopButton),
        FRAME_BINDING("ID_BITMAPBUTTON6", ID_BITMAPBUTTON6, wxEVT_BUTTON, Rewind),
        FRAME_BINDING("ID_BITMAPBUTTON7", ID_BITMAPBUTTON7, wxEVT_BUTTON, OnStartStopButton),
        FRAME_BINDING("ID_BITMAPBUTTON8", ID_BITMAPBUTTON8, wxEVT_BUTTON, MenuFileOpen),
        FRAME_BINDING("ID_BITMAPBUTTON9", ID_BITMAPBUTTON9, wxEVT_BUTTON, EditProgram),
        FRAME_BINDING("ID_LISTCTRL4", ID_LISTCTRL4, wxEVT_LIST_ITEM_FOCUSED, OnCodeListSelect),
        FRAME_BINDING("ID_BITMAPBUTTON13", ID_BITMAPBUTTON13, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON11", ID_BITMAPBUTTON11, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON12", ID_BITMAPBUTTON12, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON16", ID_BITMAPBUTTON16, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON14", ID_BITMAPBUTTON14, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON15", ID_BITMAPBUTTON15, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON52", ID_BITMAPBUTTON52, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON53", ID_BITMAPBUTTON53, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON54", ID_BITMAPBUTTON54, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON21", ID_BITMAPBUTTON21, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON22", ID_BITMAPBUTTON22, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON10", ID_BITMAPBUTTON10, wxEVT_BUTTON, ManualToolChange),
        FRAME_BINDING("ID_BITMAPBUTTON17", ID_BITMAPBUTTON17, wxEVT_BUTTON, OnTrajectoryButton),
        FRAME_BINDING("ID_BITMAPBUTTON23", ID_BITMAPBUTTON23, wxEVT_BUTTON, OnM4Button),
        FRAME_BINDING("ID_BITMAPBUTTON18", ID_BITMAPBUTTON18, wxEVT_BUTTON, OnM4Button),
        FRAME_BINDING("ID_BITMAPBUTTON20", ID_BITMAPBUTTON20, wxEVT_BUTTON, OnM7Button),
        FRAME_BINDING("ID_BITMAPBUTTON1", ID_BITMAPBUTTON1, wxEVT_BUTTON, OnM3Button),
        FRAME_BINDING("ID_BITMAPBUTTON19", ID_BITMAPBUTTON19, wxEVT_BUTTON, OnM8Button),
        FRAME_BINDING("ID_BITMAPBUTTON58", ID_BITMAPBUTTON58, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON57", ID_BITMAPBUTTON57, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON56", ID_BITMAPBUTTON56, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON25", ID_BITMAPBUTTON25, wxEVT_BUTTON, OpenMdi),
        FRAME_BINDING("ID_BITMAPBUTTON24", ID_BITMAPBUTTON24, wxEVT_BUTTON, OnHomeAllButton),
        FRAME_BINDING("ID_BITMAPBUTTON62", ID_BITMAPBUTTON62, wxEVT_BUTTON, OnShutdownButton),
        // Coordinates panel, Jog/Setup page and its functions column.
        FRAME_BINDING("ID_BITMAPBUTTON2", ID_BITMAPBUTTON2, wxEVT_BUTTON, OnResetAxisButton),
        FRAME_BINDING("ID_BITMAPBUTTON3", ID_BITMAPBUTTON3, wxEVT_BUTTON, OnLengthCompButton),
        FRAME_BINDING("ID_BITMAPBUTTON26", ID_BITMAPBUTTON26, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON27", ID_BITMAPBUTTON27, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON28", ID_BITMAPBUTTON28, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON29", ID_BITMAPBUTTON29, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON30", ID_BITMAPBUTTON30, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON31", ID_BITMAPBUTTON31, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON32", ID_BITMAPBUTTON32, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_LISTBOX1", ID_LISTBOX1, wxEVT_LISTBOX, OnJogSpeedList),
        FRAME_BINDING("ID_CHECKBOX4", ID_CHECKBOX4, wxEVT_CHECKBOX, OnJogStepEntry),
        FRAME_BINDING("ID_TEXTCTRL5", ID_TEXTCTRL5, wxEVT_TEXT, ReadJogStepEntry),
        FRAME_BINDING("ID_LISTBOX2", ID_LISTBOX2, wxEVT_LISTBOX, OnJogStepList),
        FRAME_BINDING("ID_SPINBUTTON1", ID_SPINBUTTON1, wxEVT_SPIN_UP, OnJogFeedSpinUp),
        FRAME_BINDING("ID_SPINBUTTON1", ID_SPINBUTTON1, wxEVT_SPIN_DOWN, OnJogFeedSpinDown),
        FRAME_BINDING("ID_BUTTON1", ID_BUTTON1, wxEVT_BUTTON, OnRotateButton),
        FRAME_BINDING("ID_BITMAPBUTTON51", ID_BITMAPBUTTON51, wxEVT_BUTTON, OnM3Button),
        FRAME_BINDING("ID_BITMAPBUTTON47", ID_BITMAPBUTTON47, wxEVT_BUTTON, OnM3Button),
        FRAME_BINDING("ID_BITMAPBUTTON44", ID_BITMAPBUTTON44, wxEVT_BUTTON, OnHomeAllButton),
        FRAME_BINDING("ID_BITMAPBUTTON48", ID_BITMAPBUTTON48, wxEVT_BUTTON, OnM4Button),
        FRAME_BINDING("ID_BITMAPBUTTON45", ID_BITMAPBUTTON45, wxEVT_BUTTON, ManualToolChange),
        FRAME_BINDING("ID_BITMAPBUTTON49", ID_BITMAPBUTTON49, wxEVT_BUTTON, OnM8Button),
        FRAME_BINDING("ID_BITMAPBUTTON46", ID_BITMAPBUTTON46, wxEVT_BUTTON, OpenMdi),
        FRAME_BINDING("ID_BITMAPBUTTON50", ID_BITMAPBUTTON50, wxEVT_BUTTON, OnM7Button),
        FRAME_BINDING("ID_BITMAPBUTTON55", ID_BITMAPBUTTON55, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON59", ID_BITMAPBUTTON59, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON60", ID_BITMAPBUTTON60, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_BITMAPBUTTON61", ID_BITMAPBUTTON61, wxEVT_BUTTON, ForwardToGuiHandler),
        FRAME_BINDING("ID_TOGGLEBUTTON4", ID_TOGGLEBUTTON4, wxEVT_TOGGLEBUTTON, OnParkPosButton),
        FRAME_BINDING("ID_TOGGLEBUTTON5", ID_TOGGLEBUTTON5, wxEVT_TOGGLEBUTTON, OnZeroPosButton),
        // Side columns, Diagnostics and Custom pages, the notebook.
        FRAME_BINDING("ID_BITMAPBUTTON37", ID_BITMAPBUTTON37, wxEVT_BUTTON, OnResetAxisButton),
        FRAME_BINDING("ID_CHOICE2", ID_CHOICE2, wxEVT_CHOICE, OnOffsetButton),
        FRAME_BINDING("ID_BITMAPBUTTON34", ID_BITMAPBUTTON34, wxEVT_BUTTON, OnLengthCompButton),
        FRAME_BINDING("ID_CHECKBOX1", ID_CHECKBOX1, wxEVT_CHECKBOX, OnSoftLimits),
        FRAME_BINDING("ID_CHECKLISTBOX1", ID_CHECKLISTBOX1, wxEVT_CHECKLISTBOX, OnOutputToggled),
        FRAME_BINDING("ID_CHECKLISTBOX1", ID_CHECKLISTBOX1, wxEVT_LISTBOX_DCLICK, OnPwmDoubleClick),
        FRAME_BINDING("ID_BITMAPBUTTON40", ID_BITMAPBUTTON40, wxEVT_BUTTON, OnResetUserTimer),
        FRAME_BINDING("ID_BITMAPBUTTON41", ID_BITMAPBUTTON41, wxEVT_BUTTON, OnResetPartCounter),
        FRAME_BINDING("ID_BITMAPBUTTON39", ID_BITMAPBUTTON39, wxEVT_BUTTON, OnHomeAllButton),
        FRAME_BINDING("ID_CHOICE3", ID_CHOICE3, wxEVT_CHOICE, OnOffsetButton),
        FRAME_BINDING("ID_BITMAPBUTTON36", ID_BITMAPBUTTON36, wxEVT_BUTTON, OnLengthCompButton),
        FRAME_BINDING("ID_CHECKBOX2", ID_CHECKBOX2, wxEVT_CHECKBOX, OnSoftLimits),
        FRAME_BINDING("ID_LISTCTRL5", ID_LISTCTRL5, wxEVT_LIST_ITEM_SELECTED, OnUserMacroSelected),
        FRAME_BINDING("ID_LISTCTRL5", ID_LISTCTRL5, wxEVT_LIST_ITEM_DESELECTED, OnUserMacroDeselected),
        FRAME_BINDING("ID_LISTCTRL5", ID_LISTCTRL5, wxEVT_LIST_ITEM_ACTIVATED, OnUserMacroActivated),
        FRAME_BINDING("ID_BITMAPBUTTON42", ID_BITMAPBUTTON42, wxEVT_BUTTON, OnRunUserMacroButton),
        FRAME_BINDING("ID_BITMAPBUTTON43", ID_BITMAPBUTTON43, wxEVT_BUTTON, OnStopUserMacroButton),
        FRAME_BINDING("ID_BITMAPBUTTON38", ID_BITMAPBUTTON38, wxEVT_BUTTON, OnResetAxisButton),
        FRAME_BINDING("ID_CHOICE4", ID_CHOICE4, wxEVT_CHOICE, OnOffsetButton),
        FRAME_BINDING("ID_BITMAPBUTTON35", ID_BITMAPBUTTON35, wxEVT_BUTTON, OnLengthCompButton),
        FRAME_BINDING("ID_NOTEBOOK1", ID_NOTEBOOK1, wxEVT_NOTEBOOK_PAGE_CHANGED, OnNotebookPageChange),
        // Menu items.
        FRAME_BINDING("Open NC-File...", ID_MENU_OPEN_NC, wxEVT_MENU, MenuFileOpen),
        FRAME_BINDING("Create NC-File", ID_MENU_CREATE_NC, wxEVT_MENU, OpenTeachFile),
        FRAME_BINDING("Import Drawing", ID_MENU_IMPORT_DRAWING, wxEVT_MENU, MenuImportDrawing),
        FRAME_BINDING("Import settings", ID_MENU_IMPORT_SETTINGS, wxEVT_MENU, MenuImport),
        FRAME_BINDING("Export settings", ID_MENU_EXPORT_SETTINGS, wxEVT_MENU, MenuExport),
        FRAME_BINDING("Quit\tAlt-F4", ID_MENU_QUIT, wxEVT_MENU, MenuQuit),
        FRAME_BINDING("Machine...", ID_MENU_MACHINE, wxEVT_MENU, MenuConfigMachine),
        FRAME_BINDING("Offsets...", ID_MENU_OFFSETS, wxEVT_MENU, MenuOffset),
        FRAME_BINDING("Tools...", ID_MENU_TOOLS, wxEVT_MENU, OnMenuTools),
        FRAME_BINDING("Hardware...", ID_MENU_HARDWARE, wxEVT_MENU, MenuHardware),
        FRAME_BINDING("MODBUS...", ID_MENU_MODBUS, wxEVT_MENU, MenuModbus),
        FRAME_BINDING("Cameras...", ID_MENU_CAMERAS, wxEVT_MENU, MenuCameras),
        FRAME_BINDING("Hotkeys...", ID_MENU_HOTKEYS, wxEVT_MENU, MenuHotkeys),
        FRAME_BINDING("Macros...", ID_MENU_MACROS, wxEVT_MENU, MenuMacros),
        FRAME_BINDING("User...", ID_MENU_USERS, wxEVT_MENU, MenuUsers),
        FRAME_BINDING("Language...", ID_MENU_LANGUAGE, wxEVT_MENU, MenuLanguage),
        FRAME_BINDING("PWM output", ID_MENU_CALIB_PWM, wxEVT_MENU, MenuCalibPwm),
        FRAME_BINDING("Axis Scale", ID_MENU_AXIS_SCALE, wxEVT_MENU, MenuAxisScale),
        FRAME_BINDING("Spindle mapping", ID_MENU_SPINDLE_MAPPING, wxEVT_MENU, MenuSpindleMapping),
        FRAME_BINDING("GUI-Settings", ID_MENU_GUI_SETTINGS, wxEVT_MENU, MenuGuiSettings),
        FRAME_BINDING("Login...", ID_MENU_LOGIN, wxEVT_MENU, MenuLogin),
        FRAME_BINDING("Logout...", ID_MENU_LOGOUT, wxEVT_MENU, MenuLogout),
        FRAME_BINDING("Remote Support", ID_MENU_REMOTE_SUPPORT, wxEVT_MENU, MenuRemoteSupport),
        FRAME_BINDING("Update", ID_MENU_UPDATE, wxEVT_MENU, MenuUpdate),
        FRAME_BINDING("Send Request", ID_MENU_SUPPORT_REQUEST, wxEVT_MENU, MenuSupport),
        FRAME_BINDING("Logfile options...", ID_MENU_LOGFILE_OPTIONS, wxEVT_MENU, MenuLogfileOptions),
        FRAME_BINDING("User Manual", ID_MENU_USER_MANUAL, wxEVT_MENU, MenuUserManual),
        FRAME_BINDING("Reference Manual", ID_MENU_REFERENCE_MANUAL, wxEVT_MENU, MenuReferenceManual),
        FRAME_BINDING("About\tF1", ID_MENU_ABOUT, wxEVT_MENU, MenuAbout),
        FRAME_BINDING("Show Toolbar", ID_MENU_SHOW_TOOLBAR, wxEVT_MENU, MenuShowToolbar),
        // Timers and the message lists' pop-up item.
        FRAME_BINDING("Timer1", ID_TIMER1, wxEVT_TIMER, OnTimer1),
        FRAME_BINDING("Clear", ID_MENU_CLEAR_MESSAGES, wxEVT_MENU, OnClearMessages),
        FRAME_BINDING("Timer2", ID_TIMER2, wxEVT_TIMER, OnTimer2),
        // Toolbar tools.
        FRAME_BINDING("Home", ID_TOOL_HOME, wxEVT_MENU, OnToolHome),
        FRAME_BINDING("Jog", ID_TOOL_JOG, wxEVT_MENU, OnToolJog),
        FRAME_BINDING("Custom", ID_TOOL_CUSTOM, wxEVT_MENU, OnToolCustom),
        FRAME_BINDING("Diag", ID_TOOL_DIAG, wxEVT_MENU, OnToolDiag),
        FRAME_BINDING("GCode", ID_TOOL_GCODE, wxEVT_MENU, OnToolGCode),
        FRAME_BINDING("Cam", ID_TOOL_CAM, wxEVT_MENU, OnToolCam),
        FRAME_BINDING("Grafic", ID_TOOL_GRAFIC, wxEVT_MENU, OnToolGrafic),
        FRAME_BINDING("Import", ID_TOOL_IMPORT, wxEVT_MENU, OnToolImport),
        FRAME_BINDING("Keyb", ID_TOOL_KEYB, wxEVT_MENU, OnToolKeyboard),
        FRAME_BINDING("ShowMenu", ID_TOOL_SHOWMENU, wxEVT_MENU, OnToolShowMenu),
        // The frame's own close and size events, for any id.
        FRAME_BINDING("frame", wxID_ANY, wxEVT_CLOSE_WINDOW, OnClose),
        FRAME_BINDING("frame", wxID_ANY, wxEVT_SIZE, OnSize),
    };
    // The reference stays valid after the return because the vector is a function-local static,
    // built once on the first call. Building it that late also matters for the event tags:
    // wxWidgets gives its wxEVT_ constants their numbers during static initialisation, and a table
    // at namespace scope could be built before them. No id name and event type occur together in
    // two rows. With such a pair wxWidgets would try the later binding first, and the earlier
    // handler would run only if the later one called Skip. ID_BITMAPBUTTON33 has no row:
    // BuildCamera binds that button directly, and only when camera support is on.
    return bindings;
}

#undef FRAME_BINDING

// Meant to run once for a frame, since Bind adds an entry each time and does not replace an equal
// one. After a second call a handler that skips its event, such as OnSize on its full path, would
// run twice for one event, and one Unbind would take away only one of the two entries. Some
// handlers use their helper objects without a check, ForwardToGuiHandler with guiHandler_ and
// OnClearMessages with messageList_, so these have to exist before an event of their rows is
// handled.
void Corvanto2Frame::MakeBindings()
{
    // The row is passed to its own lambda because the lambda reads the window id from it. For the
    // row of ID_LISTBOX1 the call becomes frame.Bind(wxEVT_LISTBOX,
    // &Corvanto2Frame::OnJogSpeedList, &frame, row.id). The result can be ignored here, as the
    // binding branch returns true in every case; it tells something only with false as the last
    // argument, when it is Unbind's answer whether a matching entry was found. Unbind matches on
    // event type, member, object and id, which is why both branches name the same four values. A
    // handler whose parameter does not fit the event class of its tag is refused when the row is
    // compiled.
    for (const Binding& row : GetBindings()) row.bind(*this, row, true);
}
