// Command lines of the main window: the one road of every G-code text run outside a
// program (ExecuteCommandLine), MDI lines and user macros as manual actions (CommandLines
// behind FrameCommandHost), the MDI window, the Macros menu command with its dialog, and
// the user-macro list of the Custom page with its run and stop buttons.
#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"
#include "app/FrameCommandHost.h"
#include "app/FramePictures.h"
#include "app/FrameRunHost.h"
#include "app/GUI_Handler.h"
#include "core/ErrorText.h"
#include "core/Error_t.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "core/OperatorMessage.h"
#include "coregui/WindowPlacement.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "motion/Simulation.h"
#include "runctl/CommandLines.h"
#include "runctl/MacroTable.h"
#include "runctl/RunControl.h"
#include "runctlgui/MacroDialog.h"
#include "runctlgui/MdiDialog.h"
#include "users/UserManagement.h"

#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

using namespace FrameIds;

namespace {

// The start element of the button handler, pressed while a command line runs.
constexpr int ElementStart = 1;
// The part counter.
constexpr int PartCounterVar = 919;

} // namespace

// The guards of every manual action are manual control's.
bool FrameCommandHost::CheckHoming(bool proceed) { return f_.CheckHoming(proceed); }

bool FrameCommandHost::CheckMachineReady(bool allowMaintenance, bool allowDoorOpen)
{
    return f_.CheckMachineReady(allowMaintenance, allowDoorOpen);
}

bool FrameCommandHost::CheckRight(int rightId, bool silent) { return CheckUserRight(rightId, silent); }

void FrameCommandHost::ReportMachineRunning()
{
    ShowOperatorMessage({Translate("Machine running"), Translate("Please stop the machine, first.")});
}

// Answers 0.0 while no machine state is active, which a caller can't tell from a variable that
// really holds 0.
double FrameCommandHost::GetVar(int number)
{
    MachineState* state = ActiveMachineState.load();
    return state ? state->GetVar(number) : 0.0;
}

// Does nothing without an active back end. The parser is attached and the hand wheel mode reset
// before the text is handed over, because the run may be under way once the back end has it.
void FrameCommandHost::RunText(const std::string& text)
{
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd) return;
    // The window's interpreter takes its modal state from the machine again (after a
    // preview); it is touched only while the machine runs nothing through it.
    MachineState* state = ActiveMachineState.load();
    if (!backEnd->IsBusy() && f_.activeMachine_ && state) f_.parser_.AttachMachine(f_.activeMachine_, state);
    f_.ResetHandWheelMode(true);
    backEnd->RunText(text);
}

AxisVector FrameCommandHost::GetCurrentPosition()
{
    BackEnd* backEnd = ActiveBackEnd.load();
    return backEnd ? backEnd->GetCurrentPosition() : AxisVector();
}

int FrameCommandHost::GetCurrTransNum()
{
    MachineState* state = ActiveMachineState.load();
    return state ? state->GetCurrTransNum() : 0;
}

void FrameCommandHost::StopJog()
{
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->StopJog();
}

void FrameCommandHost::ResetOffsetChanged()
{
    if (MachineState* state = ActiveMachineState.load()) state->ResetOffsetChanged();
}

void FrameCommandHost::EnableJogging() { f_.runHost_->EnableJogging(); }
void FrameCommandHost::SetStartChecked(bool on) { f_.guiHandler_->SetChecked(ElementStart, on); }

// Run and stop are set separately: LoadMacroButtons, for example, switches run off while stop
// stays on during an MDI run. A button that is not found is passed over.
void FrameCommandHost::EnableMacroButtons(bool run, bool stop)
{
    if (wxWindow* button = f_.FindWindow(ID_BITMAPBUTTON42)) button->Enable(run);
    if (wxWindow* button = f_.FindWindow(ID_BITMAPBUTTON43)) button->Enable(stop);
}


// The order matters: CommandLines is built on the host, and LoadMacroButtons calls both of them.
// runControl_ and execState_ are dereferenced here, so they must exist before this is called.
void Corvanto2Frame::BuildCommandLines()
{
    commandHost_ = std::make_unique<FrameCommandHost>(*this);
    commandLines_ = std::make_unique<CommandLines>(*runControl_, *execState_, *commandHost_);
    LoadMacroButtons();
}

void Corvanto2Frame::ExecuteCommandLine(const std::string& text) { commandLines_->ExecuteCommandLine(text); }

void Corvanto2Frame::RunMdiCommand(const std::string& text) { commandLines_->RunMdiCommand(text); }

void Corvanto2Frame::StopMdiCommand() { commandLines_->StopMdiCommand(); }

void Corvanto2Frame::RunUserMacro(int n) { commandLines_->RunUserMacro(n); }

void Corvanto2Frame::StopUserMacro() { commandLines_->StopUserMacro(); }

// Gives the input line back and switches the window's stop button off, then tells CommandLines
// that the run is over. The window is missing until DoMdi has made it, hence the test.
void Corvanto2Frame::EndMdiRun()
{
    if (mdiDialog_) {
        mdiDialog_->EnableInput(true);
        mdiDialog_->EnableStopButton(false);
    }
    commandLines_->OnMdiRunEnded();
}

// --- The MDI window ---

void Corvanto2Frame::DoMdi()
{
    LogMessage(LogUserMessage, "UserAction: MDI opened");
    if (!CheckUserRight(SECURITY::SpecialOpenMDI, false)) return;
    // The window is made at the first opening and kept; later calls just show it again. As a child
    // of the frame it is destroyed by wxWidgets along with the frame, so nothing deletes it here.
    if (!mdiDialog_) {
        mdiDialog_ = new MdiDialog(this);
        mdiDialog_->SetCallbacks([this](const std::string& line) { RunMdiCommand(line); },
                                 [this] { StopMdiCommand(); });
    }
    mdiDialog_->ShowAndFocus();
}

void Corvanto2Frame::OpenMdi(wxCommandEvent&) { DoMdi(); }

// --- The Macros menu command ---

void Corvanto2Frame::MenuMacros(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: Menu Macros");
    if (IsMachineRunning()) return;
    SuspendInputDevices();
    // Carries the dialog's answer out of the inner block, so that the dialog is already gone when
    // the program is loaded again.
    bool reload = false;
    {
        MacroDialog dialog(this);
        if (dialog.ShowModal() == wxID_OK) LoadMacroButtons();
        // Read whichever way the dialog was closed: a reload may be due even when the answer was
        // not OK.
        reload = dialog.IsReloadRequested();
    }
    // A macro the loaded program runs may have changed.
    if (reload) LoadNcFile(parser_.GetFileName(), std::string());
    ResumeInputDevices();
}

// --- The user macros of the Custom page ---

void Corvanto2Frame::LoadMacroButtons()
{
    auto* list = wxDynamicCast(FindWindow(ID_LISTCTRL5), wxListCtrl);
    if (!list) return;
    list->ClearAll();
    auto* images = new wxImageList(MacroIconSize, MacroIconSize, true);
    // Row number and image number at once. Each pass adds one image, from the file or built in, so
    // the third macro gets row 2 and image 2; a pass that added none would shift the icons of all
    // later rows.
    long position = 0;
    for (const UserMacroItem& item : ListUserMacros()) {
        wxImage icon;
        if (!item.iconPath.empty()) {
            // A broken icon file falls back to the built-in icon without a message box.
            wxLogNull quiet;
            if (icon.LoadFile(wxString::FromUTF8(item.iconPath), wxBITMAP_TYPE_ANY))
                LogMessage(LogUserMessage, "Loading macro icon: %s", item.iconPath.c_str());
        }
        if (icon.IsOk()) {
            // The image list holds pictures of one size. An icon of another size is stretched to
            // the square, without keeping its proportions.
            if (icon.GetWidth() != MacroIconSize || icon.GetHeight() != MacroIconSize)
                icon.Rescale(MacroIconSize, MacroIconSize, wxIMAGE_QUALITY_HIGH);
            images->Add(wxBitmap(icon));
        } else {
            // The remainder keeps the number within the built-in icons: an index equal to
            // MacroIconCount takes picture 0 again.
            images->Add(macroIcons_.GetBitmap(item.index % MacroIconCount));
        }
        list->InsertItem(position, wxString::FromUTF8(item.name), static_cast<int>(position));
        // The row carries the macro's index, which the selection and activation handlers get back
        // through GetData; they don't work with the row number.
        list->SetItemData(position, item.index);
        ++position;
    }
    // AssignImageList hands the images over to the control, which deletes them; SetImageList would
    // leave that to this method.
    list->AssignImageList(images, wxIMAGE_LIST_NORMAL);
    commandLines_->ClearUserMacroSelection();
    // No row is selected after the rebuild, so there is nothing to run. Stop stays available if an
    // MDI run is still going on.
    commandHost_->EnableMacroButtons(false, manualMove_ == ManualMdi);
}

void Corvanto2Frame::OnUserMacroSelected(wxListEvent& event)
{
    commandLines_->OnUserMacroSelected(static_cast<int>(event.GetData()));
}

void Corvanto2Frame::OnUserMacroDeselected(wxListEvent&) { commandLines_->OnUserMacroDeselected(); }

void Corvanto2Frame::OnUserMacroActivated(wxListEvent& event)
{
    commandLines_->OnUserMacroActivated(static_cast<int>(event.GetData()));
}

// The button event names no macro, so the one to run is the selection CommandLines remembers from
// the list events.
void Corvanto2Frame::OnRunUserMacroButton(wxCommandEvent&) { commandLines_->RunSelectedUserMacro(); }

void Corvanto2Frame::OnStopUserMacroButton(wxCommandEvent&) { StopUserMacro(); }

// --- Statistics panel ---

void Corvanto2Frame::OnResetPartCounter(wxCommandEvent&)
{
    if (!CheckUserRight(SECURITY::SpecialResetPartCounter, false)) return;
    MachineState* state = ActiveMachineState.load();
    if (!state) return;
    state->SetVar(PartCounterVar, 0.0);
    UpdatePartCounter();
}

void Corvanto2Frame::UpdatePartCounter()
{
    MachineState* state = ActiveMachineState.load();
    if (!state) return;
    // The variable is a double and the cast cuts its fraction, so 12.7 shows as 12. ChangeValue
    // sends no text event.
    if (auto* field = wxDynamicCast(FindWindow(ID_TEXTCTRL4), wxTextCtrl))
        field->ChangeValue(wxString::Format("%lld", static_cast<long long>(state->GetVar(PartCounterVar))));
}

// Raises the variable alone; the field on the page shows the new count after the next
// UpdatePartCounter.
void Corvanto2Frame::CountFinishedPart()
{
    if (MachineState* state = ActiveMachineState.load())
        state->SetVar(PartCounterVar, state->GetVar(PartCounterVar) + 1.0);
}
