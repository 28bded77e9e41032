/*
 * Connects the run control's poll logic to the main window through two adapters, which keep no run
 * state of their own. Most calls go straight on to the window, its code list, its button handler
 * or its interpreter; some join several steps whose order counts, such as rewinding the program or
 * ending a homing run. The active back end and machine state are loaded afresh in each method that
 * uses them and tested for null, because there may be none. Both adapters hold plain references,
 * so the window and its handler must outlive them.
 */
#pragma once

// The main window's side of the poll logic (RunControlHost): the code list, the button
// handler, the status bar, the interpreter of the loaded program and the machine, for the
// window's RunControl. Made and owned by the window; GUI thread only.

#include "app/Corvanto2Frame.h"
#include "app/GUI_Handler.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "io/IoMapping.h"
#include "io/Signal.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "motion/Simulation.h"
#include "runctl/ManualControl.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"
#include "runctlgui/TextDisplay.h"
#include "view3d/GCodeGrafic.h"

#include <wx/notifmsg.h>

#include <algorithm>

// The program state's buttons: Start, Run-from and Stop of the window's button handler.
class ProgramButtons : public ProgramStateButtons {
public:
    explicit ProgramButtons(GUI_Handler& handler) : handler_(handler) {}
    void SetProgramState(int state, bool enable) override { handler_.SetProgramState(state, enable); }

private:
    // Not owned; the handler has to live longer than this object.
    GUI_Handler& handler_;
};

// The window side of the poll logic.
class FrameRunHost : public RunControlHost {
public:
    // Number of the machine state flag that EndHoming tests to tell a completed homing run from
    // one that ended early.
    static constexpr int AxesHomedFlag = 9;

    explicit FrameRunHost(Corvanto2Frame& frame) : f_(frame) {}

    void SelectLine(std::int32_t line) override { f_.codeList_->SelectLine(line); }
    void SetListMode(int mode) override { f_.codeList_->SetMode(mode); }
    void MarkError(std::int32_t line, std::int32_t column, std::int32_t length) override
    {
        f_.codeList_->MarkError(line, column, length);
    }
    std::int32_t GetLineCount() override { return f_.codeList_->GetLineCount(); }
    void BindCodeListSelection(bool on) override { f_.BindCodeListSelection(on); }
    void SetChecked(int id, bool on) override { f_.guiHandler_->SetChecked(id, on); }
    void SetEnabled(int id, bool enable) override { f_.guiHandler_->SetEnabled(id, enable); }
    void ShowEStopState(int state) override { f_.guiHandler_->ShowEStopState(state); }
    std::int32_t GetEndState() override { return f_.parser_.GetEndState(); }
    bool IsParserErrorFree() override { return f_.parser_.IsErrorFree(); }
    std::int32_t GetParserErrorCode() override { return f_.parser_.GetErrorCode(); }
    void GetParserErrorSpan(std::int32_t& line, std::int32_t& column, std::int32_t& length) override
    {
        f_.parser_.GetErrorPosition(line, column, length);
    }
    std::string GetParserMessage() override { return f_.parser_.GetMessage(); }
    std::int32_t GetParserCurrentLine() override { return f_.parser_.GetCurrentLine(); }
    void RewindParser() override
    {
        // The run context is reset to 0, 0 along with the position, so the next run does not start
        // with the context of the last one.
        f_.parser_.Rewind();
        f_.parser_.SetRunContext(0, 0);
    }
    bool ShowAskDialog() override
    {
        // The input devices are suspended for as long as the dialog is open. The answer is kept in
        // a variable so that they are resumed before it is returned, whether the dialog was
        // confirmed or not.
        f_.SuspendInputDevices();
        const bool ok = f_.parser_.ShowAskDialog();
        f_.ResumeInputDevices();
        return ok;
    }
    void SetPromptShown(bool shown) override { f_.SetPromptShown(shown); }
    void StartTimer1() override { f_.StartTimer1(); }
    void ExecuteCommandLine(const std::string& text) override { f_.ExecuteCommandLine(text); }
    bool IsMachineReady() override
    {
        // Loaded once into a local, so the null test and the call see the same pointer. Zero and
        // negative states count as ready, positive ones do not. Without a back end the machine is
        // not ready, whereas GUI_Handler::SetProgramState treats that case as no emergency stop.
        BackEnd* backEnd = ActiveBackEnd.load();
        return backEnd && backEnd->GetEStopState() <= 0;
    }
    void UpdateProgress(std::int32_t line, std::int32_t count, int kind) override { f_.UpdateProgress(line, count, kind); }
    // The leading :: is needed: without it the method would call itself without end.
    void Print(const std::string& text) override { ::Print(text); }
    void ClearToolPath() override { f_.view_->ClearToolPath(); }
    void UpdateOffset(bool force) override { f_.UpdateOffset(force); }
    void RebuildIfOffsetsChanged() override { f_.RebuildIfOffsetsChanged(); }
    void EnableJogging() override { f_.EnableJogging(); }
    // The surface display comes with its settings.
    void RefreshSurfaceDisplay() override {}
    void UpdatePartCounter() override { f_.UpdatePartCounter(); }
    void CountFinishedPart() override { f_.CountFinishedPart(); }
    bool TakeNextDropFile(std::string& next) override { return f_.TakeNextDropFile(next); }
    bool IsDropFileChanged() override { return f_.IsDropFileChanged(); }
    void ShowDeferredStopNotice() override { f_.ShowDeferredStopNotice(); }
    void CloseNotification() override
    {
        // There may be no notice yet, hence the test; the text is cleared in either case.
        if (f_.deferredStopNotice_) f_.deferredStopNotice_->Close();
        f_.deferredStopText_.clear();
        // The run has ended: no stop waits any more.
        f_.ShowPendingStop(std::string());
    }
    void EndFeedHold() override { f_.manualControl_->EndFeedHold(); }
    void RunStartupMacro() override { f_.RunStartupMacro(); }
    void AllOutputsOff() override
    {
        // Every output signal of the mapping goes off on the active machine.
        BackEnd* backEnd = ActiveBackEnd.load();
        if (!backEnd) return;
        // These three variables carry the place in the mapping from one call to the next, so they
        // are set up once, before the loop.
        OutputSignal* signal = nullptr;
        IoPin* pin = nullptr;
        int slot = 0;
        // Entries with a slot other than 0 are passed over, so a signal that comes up again under
        // a higher slot is not switched a second time.
        while (TheIoMapping.NextOutputPinIndexed(signal, pin, slot))
            if (signal && slot == 0) backEnd->SetOutput(signal->number, false);
    }
    void ClearSpindleAndCoolant() override
    {
        // Clears the flags in the machine state only; the buttons are brought up to date by
        // UpdateSpindleButtons and UpdateCoolantButtons.
        if (MachineState* state = ActiveMachineState.load())
            for (int flag : {0, 1, 2, 3}) state->ClearFlag(flag); // M3, M4, M7, M8
    }
    void UpdateSpindleButtons() override { f_.UpdateSpindleButtons(); }
    void UpdateCoolantButtons() override { f_.UpdateCoolantButtons(); }
    void SetMaintenanceMode(bool on) override { f_.SetMaintenanceMode(on); }
    bool IsDirectMoveActive() override { return f_.manualControl_->IsDirectMoveActive(); }
    void EndDirectMove() override { f_.manualControl_->EndDirectMove(); }
    void EndHoming() override
    {
        // Soft limits are switched on once the axes are homed (flag 9), with the switch
        // locked or not by the user's rights. The operator reads how it ended.
        MachineState* state = ActiveMachineState.load();
        // With no machine state the homing counts as not completed, and the user's rights are not
        // refreshed.
        if (state && state->TestFlag(AxesHomedFlag)) {
            f_.RefreshUserRights(true);
            ::Print(Translate("Homing completed"));
        } else {
            ::Print(Translate("Homing ended: not every axis is homed"));
        }
    }
    // Mode 0 stands in when the window has no active machine.
    int GetExecMode() override { return f_.activeMachine_ ? f_.activeMachine_->GetExecMode() : 0; }
    bool IsDemoMode() override { return TheGeneralConfig.GetFlag0(); }
    int GetSafetyDoorMode() override { return TheGeneralConfig.SafetyDoorMode.Get(); }
    // Returns half of one step of the axis with the highest resolution, and this one value then
    // serves for all axes. With resolutions of 400 and 800 it is 0.5 / 800 = 0.000625.
    double GetPositionTolerance() override
    {
        // Starting at 1.0 keeps the divisor away from zero when the resolutions are 0, and limits
        // the tolerance to 0.5 at most.
        double finest = 1.0;
        for (int axis = 0; axis < NumAxes; ++axis)
            finest = std::max(finest, TheMachineConfig.Axes[axis].Resolution.Get());
        return 0.5 / finest;
    }
    void LoadNcFile(const std::string& path) override { f_.LoadNcFile(path, std::string()); }
    void EndMdiRun(bool completed) override
    {
        // The MDI run is closed first; then the tool change and the rotation learn whether it was
        // completed.
        f_.EndMdiRun();
        f_.EndToolChange(completed);
        f_.EndRotation(completed);
    }
    void GoOnWhereTheToolStands() override { f_.GoOnWhereTheToolStands(); }

private:
    // Not owned; the window makes this object and has to outlive it.
    Corvanto2Frame& f_;
};

