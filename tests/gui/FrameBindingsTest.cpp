// The main window's event bindings, walked as a table: every control, menu item, tool,
// timer and window event of the window reaches the handler named for it, exactly once,
// and the command events of the controls reach the frame wherever the control sits.
#include "app/FrameIds.h"
#include "coregui/MessageList.h"

#include "DialogOperator.h"
#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/spinbutt.h>
#include <wx/tglbtn.h>

#include <cstring>

using namespace FrameIds;

namespace {

// One row of the expected table. The test compares it with the row at the same index in the
// frame's own table, so a row's place counts as much as its contents. The id and the event type
// together make the key of a binding; neither is enough alone, since one control may have several
// rows.
struct ExpectedBinding {
    // Names the row in both tables and is compared as text. For a control it is the spelling of
    // its id, for a menu item its label together with any accelerator ("Quit\tAlt-F4"), for a
    // timer or tool a short name, and for the window's own events "frame". Rewording a label in
    // the frame's table therefore needs the same change here.
    const char* source;
    // The id the event must carry. The close and size rows use wxID_ANY, because those events
    // belong to the window itself and not to a control in it.
    wxWindowID id;
    // Tells apart the rows that share an id: ID_LISTCTRL5 has three, for selected, deselected and
    // activated, and ID_SPINBUTTON1 has one for each direction.
    wxEventType type;
    // The handler's name as text. Several controls may share one handler: ID_BITMAPBUTTON1,
    // ID_BITMAPBUTTON51 and ID_BITMAPBUTTON47 all name OnM3Button.
    const char* handler;
};

// The bindings the window must make, in the order it makes them. (Built on first use: the
// ids are drawn while the program loads, in another unit.)
const std::vector<ExpectedBinding>& Expected()
{
    // A new binding needs its row here at the same position as in the frame's table; a row put in
    // the middle moves all later ones. Two event types may look odd but are right: wxWidgets sends
    // a toolbar click as wxEVT_MENU, wxEVT_TOOL being the same type, and a spin button's up and
    // down arrive as the scroll types LINEUP and LINEDOWN.
    static const std::vector<ExpectedBinding> rows = {
        {"ID_BITMAPBUTTON4", ID_BITMAPBUTTON4, wxEVT_BUTTON, "OnStartStopButton"},
        {"ID_BITMAPBUTTON5", ID_BITMAPBUTTON5, wxEVT_BUTTON, "OnStartStopButton"},
        {"ID_BITMAPBUTTON6", ID_BITMAPBUTTON6, wxEVT_BUTTON, "Rewind"},
        {"ID_BITMAPBUTTON7", ID_BITMAPBUTTON7, wxEVT_BUTTON, "OnStartStopButton"},
        {"ID_BITMAPBUTTON8", ID_BITMAPBUTTON8, wxEVT_BUTTON, "MenuFileOpen"},
        {"ID_BITMAPBUTTON9", ID_BITMAPBUTTON9, wxEVT_BUTTON, "EditProgram"},
        {"ID_LISTCTRL4", ID_LISTCTRL4, wxEVT_LIST_ITEM_FOCUSED, "OnCodeListSelect"},
        {"ID_BITMAPBUTTON13", ID_BITMAPBUTTON13, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON11", ID_BITMAPBUTTON11, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON12", ID_BITMAPBUTTON12, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON16", ID_BITMAPBUTTON16, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON14", ID_BITMAPBUTTON14, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON15", ID_BITMAPBUTTON15, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON52", ID_BITMAPBUTTON52, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON53", ID_BITMAPBUTTON53, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON54", ID_BITMAPBUTTON54, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON21", ID_BITMAPBUTTON21, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON22", ID_BITMAPBUTTON22, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON10", ID_BITMAPBUTTON10, wxEVT_BUTTON, "ManualToolChange"},
        {"ID_BITMAPBUTTON17", ID_BITMAPBUTTON17, wxEVT_BUTTON, "OnTrajectoryButton"},
        {"ID_BITMAPBUTTON23", ID_BITMAPBUTTON23, wxEVT_BUTTON, "OnM4Button"},
        {"ID_BITMAPBUTTON18", ID_BITMAPBUTTON18, wxEVT_BUTTON, "OnM4Button"},
        {"ID_BITMAPBUTTON20", ID_BITMAPBUTTON20, wxEVT_BUTTON, "OnM7Button"},
        {"ID_BITMAPBUTTON1", ID_BITMAPBUTTON1, wxEVT_BUTTON, "OnM3Button"},
        {"ID_BITMAPBUTTON19", ID_BITMAPBUTTON19, wxEVT_BUTTON, "OnM8Button"},
        {"ID_BITMAPBUTTON58", ID_BITMAPBUTTON58, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON57", ID_BITMAPBUTTON57, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON56", ID_BITMAPBUTTON56, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON25", ID_BITMAPBUTTON25, wxEVT_BUTTON, "OpenMdi"},
        {"ID_BITMAPBUTTON24", ID_BITMAPBUTTON24, wxEVT_BUTTON, "OnHomeAllButton"},
        {"ID_BITMAPBUTTON62", ID_BITMAPBUTTON62, wxEVT_BUTTON, "OnShutdownButton"},
        {"ID_BITMAPBUTTON2", ID_BITMAPBUTTON2, wxEVT_BUTTON, "OnResetAxisButton"},
        {"ID_BITMAPBUTTON3", ID_BITMAPBUTTON3, wxEVT_BUTTON, "OnLengthCompButton"},
        {"ID_BITMAPBUTTON26", ID_BITMAPBUTTON26, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON27", ID_BITMAPBUTTON27, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON28", ID_BITMAPBUTTON28, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON29", ID_BITMAPBUTTON29, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON30", ID_BITMAPBUTTON30, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON31", ID_BITMAPBUTTON31, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON32", ID_BITMAPBUTTON32, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_LISTBOX1", ID_LISTBOX1, wxEVT_LISTBOX, "OnJogSpeedList"},
        {"ID_CHECKBOX4", ID_CHECKBOX4, wxEVT_CHECKBOX, "OnJogStepEntry"},
        {"ID_TEXTCTRL5", ID_TEXTCTRL5, wxEVT_TEXT, "ReadJogStepEntry"},
        {"ID_LISTBOX2", ID_LISTBOX2, wxEVT_LISTBOX, "OnJogStepList"},
        {"ID_SPINBUTTON1", ID_SPINBUTTON1, wxEVT_SCROLL_LINEUP, "OnJogFeedSpinUp"},
        {"ID_SPINBUTTON1", ID_SPINBUTTON1, wxEVT_SCROLL_LINEDOWN, "OnJogFeedSpinDown"},
        {"ID_BUTTON1", ID_BUTTON1, wxEVT_BUTTON, "OnRotateButton"},
        {"ID_BITMAPBUTTON51", ID_BITMAPBUTTON51, wxEVT_BUTTON, "OnM3Button"},
        {"ID_BITMAPBUTTON47", ID_BITMAPBUTTON47, wxEVT_BUTTON, "OnM3Button"},
        {"ID_BITMAPBUTTON44", ID_BITMAPBUTTON44, wxEVT_BUTTON, "OnHomeAllButton"},
        {"ID_BITMAPBUTTON48", ID_BITMAPBUTTON48, wxEVT_BUTTON, "OnM4Button"},
        {"ID_BITMAPBUTTON45", ID_BITMAPBUTTON45, wxEVT_BUTTON, "ManualToolChange"},
        {"ID_BITMAPBUTTON49", ID_BITMAPBUTTON49, wxEVT_BUTTON, "OnM8Button"},
        {"ID_BITMAPBUTTON46", ID_BITMAPBUTTON46, wxEVT_BUTTON, "OpenMdi"},
        {"ID_BITMAPBUTTON50", ID_BITMAPBUTTON50, wxEVT_BUTTON, "OnM7Button"},
        {"ID_BITMAPBUTTON55", ID_BITMAPBUTTON55, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON59", ID_BITMAPBUTTON59, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON60", ID_BITMAPBUTTON60, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_BITMAPBUTTON61", ID_BITMAPBUTTON61, wxEVT_BUTTON, "ForwardToGuiHandler"},
        {"ID_TOGGLEBUTTON4", ID_TOGGLEBUTTON4, wxEVT_TOGGLEBUTTON, "OnParkPosButton"},
        {"ID_TOGGLEBUTTON5", ID_TOGGLEBUTTON5, wxEVT_TOGGLEBUTTON, "OnZeroPosButton"},
        {"ID_BITMAPBUTTON37", ID_BITMAPBUTTON37, wxEVT_BUTTON, "OnResetAxisButton"},
        {"ID_CHOICE2", ID_CHOICE2, wxEVT_CHOICE, "OnOffsetButton"},
        {"ID_BITMAPBUTTON34", ID_BITMAPBUTTON34, wxEVT_BUTTON, "OnLengthCompButton"},
        {"ID_CHECKBOX1", ID_CHECKBOX1, wxEVT_CHECKBOX, "OnSoftLimits"},
        {"ID_CHECKLISTBOX1", ID_CHECKLISTBOX1, wxEVT_CHECKLISTBOX, "OnOutputToggled"},
        {"ID_CHECKLISTBOX1", ID_CHECKLISTBOX1, wxEVT_LISTBOX_DCLICK, "OnPwmDoubleClick"},
        {"ID_BITMAPBUTTON40", ID_BITMAPBUTTON40, wxEVT_BUTTON, "OnResetUserTimer"},
        {"ID_BITMAPBUTTON41", ID_BITMAPBUTTON41, wxEVT_BUTTON, "OnResetPartCounter"},
        {"ID_BITMAPBUTTON39", ID_BITMAPBUTTON39, wxEVT_BUTTON, "OnHomeAllButton"},
        {"ID_CHOICE3", ID_CHOICE3, wxEVT_CHOICE, "OnOffsetButton"},
        {"ID_BITMAPBUTTON36", ID_BITMAPBUTTON36, wxEVT_BUTTON, "OnLengthCompButton"},
        {"ID_CHECKBOX2", ID_CHECKBOX2, wxEVT_CHECKBOX, "OnSoftLimits"},
        {"ID_LISTCTRL5", ID_LISTCTRL5, wxEVT_LIST_ITEM_SELECTED, "OnUserMacroSelected"},
        {"ID_LISTCTRL5", ID_LISTCTRL5, wxEVT_LIST_ITEM_DESELECTED, "OnUserMacroDeselected"},
        {"ID_LISTCTRL5", ID_LISTCTRL5, wxEVT_LIST_ITEM_ACTIVATED, "OnUserMacroActivated"},
        {"ID_BITMAPBUTTON42", ID_BITMAPBUTTON42, wxEVT_BUTTON, "OnRunUserMacroButton"},
        {"ID_BITMAPBUTTON43", ID_BITMAPBUTTON43, wxEVT_BUTTON, "OnStopUserMacroButton"},
        {"ID_BITMAPBUTTON38", ID_BITMAPBUTTON38, wxEVT_BUTTON, "OnResetAxisButton"},
        {"ID_CHOICE4", ID_CHOICE4, wxEVT_CHOICE, "OnOffsetButton"},
        {"ID_BITMAPBUTTON35", ID_BITMAPBUTTON35, wxEVT_BUTTON, "OnLengthCompButton"},
        {"ID_NOTEBOOK1", ID_NOTEBOOK1, wxEVT_NOTEBOOK_PAGE_CHANGED, "OnNotebookPageChange"},
        {"Open NC-File...", ID_MENU_OPEN_NC, wxEVT_MENU, "MenuFileOpen"},
        {"Create NC-File", ID_MENU_CREATE_NC, wxEVT_MENU, "OpenTeachFile"},
        {"Import Drawing", ID_MENU_IMPORT_DRAWING, wxEVT_MENU, "MenuImportDrawing"},
        {"Import settings", ID_MENU_IMPORT_SETTINGS, wxEVT_MENU, "MenuImport"},
        {"Export settings", ID_MENU_EXPORT_SETTINGS, wxEVT_MENU, "MenuExport"},
        {"Quit\tAlt-F4", ID_MENU_QUIT, wxEVT_MENU, "MenuQuit"},
        {"Machine...", ID_MENU_MACHINE, wxEVT_MENU, "MenuConfigMachine"},
        {"Offsets...", ID_MENU_OFFSETS, wxEVT_MENU, "MenuOffset"},
        {"Tools...", ID_MENU_TOOLS, wxEVT_MENU, "OnMenuTools"},
        {"Hardware...", ID_MENU_HARDWARE, wxEVT_MENU, "MenuHardware"},
        {"MODBUS...", ID_MENU_MODBUS, wxEVT_MENU, "MenuModbus"},
        {"Cameras...", ID_MENU_CAMERAS, wxEVT_MENU, "MenuCameras"},
        {"Hotkeys...", ID_MENU_HOTKEYS, wxEVT_MENU, "MenuHotkeys"},
        {"Macros...", ID_MENU_MACROS, wxEVT_MENU, "MenuMacros"},
        {"User...", ID_MENU_USERS, wxEVT_MENU, "MenuUsers"},
        {"Language...", ID_MENU_LANGUAGE, wxEVT_MENU, "MenuLanguage"},
        {"PWM output", ID_MENU_CALIB_PWM, wxEVT_MENU, "MenuCalibPwm"},
        {"Axis Scale", ID_MENU_AXIS_SCALE, wxEVT_MENU, "MenuAxisScale"},
        {"Spindle mapping", ID_MENU_SPINDLE_MAPPING, wxEVT_MENU, "MenuSpindleMapping"},
        {"GUI-Settings", ID_MENU_GUI_SETTINGS, wxEVT_MENU, "MenuGuiSettings"},
        {"Login...", ID_MENU_LOGIN, wxEVT_MENU, "MenuLogin"},
        {"Logout...", ID_MENU_LOGOUT, wxEVT_MENU, "MenuLogout"},
        {"Remote Support", ID_MENU_REMOTE_SUPPORT, wxEVT_MENU, "MenuRemoteSupport"},
        {"Update", ID_MENU_UPDATE, wxEVT_MENU, "MenuUpdate"},
        {"Send Request", ID_MENU_SUPPORT_REQUEST, wxEVT_MENU, "MenuSupport"},
        {"Logfile options...", ID_MENU_LOGFILE_OPTIONS, wxEVT_MENU, "MenuLogfileOptions"},
        {"User Manual", ID_MENU_USER_MANUAL, wxEVT_MENU, "MenuUserManual"},
        {"Reference Manual", ID_MENU_REFERENCE_MANUAL, wxEVT_MENU, "MenuReferenceManual"},
        {"About\tF1", ID_MENU_ABOUT, wxEVT_MENU, "MenuAbout"},
        {"Show Toolbar", ID_MENU_SHOW_TOOLBAR, wxEVT_MENU, "MenuShowToolbar"},
        {"Timer1", ID_TIMER1, wxEVT_TIMER, "OnTimer1"},
        {"Clear", ID_MENU_CLEAR_MESSAGES, wxEVT_MENU, "OnClearMessages"},
        {"Timer2", ID_TIMER2, wxEVT_TIMER, "OnTimer2"},
        {"Home", ID_TOOL_HOME, wxEVT_MENU, "OnToolHome"},
        {"Jog", ID_TOOL_JOG, wxEVT_MENU, "OnToolJog"},
        {"Custom", ID_TOOL_CUSTOM, wxEVT_MENU, "OnToolCustom"},
        {"Diag", ID_TOOL_DIAG, wxEVT_MENU, "OnToolDiag"},
        {"GCode", ID_TOOL_GCODE, wxEVT_MENU, "OnToolGCode"},
        {"Cam", ID_TOOL_CAM, wxEVT_MENU, "OnToolCam"},
        {"Grafic", ID_TOOL_GRAFIC, wxEVT_MENU, "OnToolGrafic"},
        {"Import", ID_TOOL_IMPORT, wxEVT_MENU, "OnToolImport"},
        {"Keyb", ID_TOOL_KEYB, wxEVT_MENU, "OnToolKeyboard"},
        {"ShowMenu", ID_TOOL_SHOWMENU, wxEVT_MENU, "OnToolShowMenu"},
        {"frame", wxID_ANY, wxEVT_CLOSE_WINDOW, "OnClose"},
        {"frame", wxID_ANY, wxEVT_SIZE, "OnSize"},
    };
    // The vector is a function static, so the reference stays valid between calls and the loop
    // below can call Expected() for each row without building the table again.
    return rows;
}

} // namespace

// Checks each row in two ways: first its text, id and type against the expected table, then the
// live frame, by taking the binding out and putting it back. The first part shows that the table
// says the right thing, the second that the frame really made the binding.
TEST_F(Corvanto2FrameTest, EveryBindingReachesItsHandlerExactlyOnce)
{
    // The table is asked of the class, not of a window, which is why each row's bind function is
    // handed the frame it shall work on.
    const auto& bindings = Corvanto2Frame::GetBindings();
    // This has to stop the test and not merely report: the loop runs to the size of the frame's
    // table and indexes the expected one with the same i, so a shorter expected table would be
    // read past its end.
    ASSERT_EQ(bindings.size(), Expected().size());
    // The number stands apart from both tables, so dropping the same row from both still fails.
    // Whoever adds or removes a binding changes it too.
    ASSERT_EQ(bindings.size(), 127u);
    for (size_t i = 0; i < bindings.size(); ++i) {
        const Corvanto2Frame::Binding& row = bindings[i];
        const ExpectedBinding& want = Expected()[i];
        // Adds the row to each failure reported in this pass of the loop and ends with the pass.
        // Rows count from 1: i = 0 reads "row 1: ID_BITMAPBUTTON4 -> OnStartStopButton".
        SCOPED_TRACE(testing::Message() << "row " << i + 1 << ": " << want.source << " -> " << want.handler);
        // STREQ compares the characters; EQ on two char pointers would compare addresses. The
        // checks of a row do not end the test, so one run shows all rows that differ. After a
        // missing or extra row the later ones are shifted, and the first failure reported is the
        // one that tells.
        EXPECT_STREQ(row.source, want.source);
        EXPECT_EQ(row.id, want.id);
        EXPECT_EQ(row.type, want.type);
        EXPECT_STREQ(row.handler, want.handler);
        // The frame holds this very binding (the handler for this id and event type), and
        // only once: removing it succeeds once, then there is none left.
        EXPECT_TRUE(row.bind(*frame, row, false));
        // A handler bound twice would still be found here and the removal would succeed again, so
        // false is what proves "only once".
        EXPECT_FALSE(row.bind(*frame, row, false));
        // The last argument chooses between making the binding (true) and removing it (false).
        // Without this line the frame would leave the loop with no handlers at all, OnClose
        // included, and whatever closes it afterwards would pass that handler by.
        row.bind(*frame, row, true);
    }
}

// Command events climb from a window to its parents until one handles them, which is what lets the
// frame bind by id for controls it does not hold directly. The second half checks the timer, whose
// events reach the frame without any control.
TEST_F(Corvanto2FrameTest, CommandEventsOfControlsTravelUpToTheFrame)
{
    // A control deep inside a page, made with a bound id, reaches the frame's handler: the
    // rotation command logs the click and opens its dialog.
    auto* page = dynamic_cast<wxPanel*>(frame->FindWindow(ID_PANEL3));
    // The cast gives null both when the page is not found and when it is no wxPanel; the test ends
    // here before null could become the parent of the new panel.
    ASSERT_NE(page, nullptr);
    // One more level between button and page, so the click has to climb through a window the frame
    // knows nothing of. Parents delete their children in wxWidgets, so neither the panel nor the
    // button is deleted here.
    auto* inner = new wxPanel(page);
    // The frame's binding matches the id and event type, not the button object, so a button made
    // only now is served by a binding that already exists.
    auto* rotation = new wxButton(inner, ID_BUTTON1, "Rotation...");
    // The operator and its step must be in place before the click: the dialog opens while
    // ProcessEvent is still running, and nothing after that call could close it.
    DialogOperator op;
    op.steps = {DialogOperator::ClosingKey(nullptr, WXK_ESCAPE)};
    // Built by hand with the type and id of the ID_BUTTON1 row, the two values the binding is
    // looked up by.
    wxCommandEvent click(wxEVT_BUTTON, ID_BUTTON1);
    // A real click carries its button; an event made by hand has no source until it is set.
    click.SetEventObject(rotation);
    // Sent through the button's own event handler, so the search starts at the bottom and goes
    // upward. The call is synchronous: when it returns the handler has run, and the checks below
    // need no pumping.
    rotation->GetEventHandler()->ProcessEvent(click);
    // Zero would mean the click never reached the handler, two that it was handled twice on its
    // way up.
    EXPECT_EQ(op.opened, 1);
    EXPECT_NE(root_.Read("log.txt").find("UserAction: RotateDialog"), std::string::npos);

    // The poll's timer ticks into the poll, which counts the ticks without idle time (no
    // application idle handler resets the count here).
    frame->ResetIdleWakeCount();
    // The count starts from the reset above, so two shows that the timer repeats and did not fire
    // just once. At least two, not exactly, because further ticks may pass before the condition is
    // looked at again.
    EXPECT_TRUE(PumpUntil([&] { return frame->GetIdleWakeCount() >= 2; }));
}
