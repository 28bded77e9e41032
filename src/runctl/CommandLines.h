#pragma once

// Command lines of the main window: every G-code text run outside a program (MDI lines,
// user macros, spindle and coolant commands, tool changes, homing by macro, the start-up
// and shut-down macros) goes through ExecuteCommandLine; manual actions go through
// RunMdiCommand on top of it, which guards the start, opens an MDI run in RunControl and
// queues texts that come while one runs (the poll starts them one by one). Also the user
// macros of the Custom page: the selection in the list, the run and stop buttons and the
// "User macro n" commands.
//
// The window owns one beside its RunControl and PrgExecState and implements
// CommandLineHost for the guards, the machine and the screen. GUI thread only.

#include "core/Coordinates.h"

#include <string>

class PrgExecState;
class RunControl;

class CommandLineHost {
public:
    virtual ~CommandLineHost() = default;

    // The guards of manual actions: homing (proceed true: the caller goes on when true)
    // and the machine state; each tells the operator why it refuses.
    virtual bool CheckHoming(bool proceed) = 0;
    virtual bool CheckMachineReady(bool allowMaintenance, bool allowDoorOpen) = 0;
    // The user's right; silent only answers, otherwise a refusal is shown and logged.
    virtual bool CheckRight(int rightId, bool silent) = 0;
    // "Please stop the machine, first.": a program runs.
    virtual void ReportMachineRunning() = 0;
    // A persistent variable of the active machine view (#940: the tool changer's state is
    // known).
    virtual double GetVar(int number) = 0;
    // The window's interpreter attached to the active machine, then BackEnd::RunText.
    virtual void RunText(const std::string& text) = 0;
    // The active machine: its position, its work offset number (0 = G53, 1..6 =
    // G54..G59), and stopping what it runs.
    virtual AxisVector GetCurrentPosition() = 0;
    virtual int GetCurrTransNum() = 0;
    virtual void StopJog() = 0;
    // The start of an MDI run on the screen: the offset-changed mark of the active view
    // reset, the manual controls following the mode, the Start element pressed.
    virtual void ResetOffsetChanged() = 0;
    virtual void EnableJogging() = 0;
    virtual void SetStartChecked(bool on) = 0;
    // The run and stop buttons of the user-macro list.
    virtual void EnableMacroButtons(bool run, bool stop) = 0;
};

class CommandLines {
public:
    // The right that runs user macros (SpecialStartMacros).
    static constexpr int RightStartMacros = 13090000;
    // The tool changer's state variable: 0 = unknown, "G79" is then dropped.
    static constexpr int ToolChangerStateVar = 940;

    CommandLines(RunControl& run, PrgExecState& state, CommandLineHost& host);

    // Runs one text on the active machine now; nothing is checked but that a "G79" needs
    // a known tool changer state.
    void ExecuteCommandLine(const std::string& text);
    // Runs one text as a manual action: queued while an MDI run lasts; otherwise refused
    // while a program runs, then the homing check (not for "G74" lines) and the machine
    // check, then the MDI run opens and the text starts.
    void RunMdiCommand(const std::string& text);
    // Stop of the MDI window: the running text stops, the queue is dropped; the poll ends
    // the run.
    void StopMdiCommand();

    // User macro n = 1..20 (CALL "User%02d.txt"), as the hotkeys and the run button start
    // it: only from no manual action and no program run, with the right and the guards.
    void RunUserMacro(int n);
    // The stop button of the macro list: stops whatever manual action runs and drops the
    // queue. An MDI run is ended by the poll as usual; any other action ends here.
    void StopUserMacro();
    // The macro list: an item (its macro index 0..19) selected, deselected, activated;
    // the run button.
    void OnUserMacroSelected(int index);
    void OnUserMacroDeselected();
    void OnUserMacroActivated(int index);
    void RunSelectedUserMacro();
    // The MDI run ended (the poll): the macro buttons follow the selection again.
    void OnMdiRunEnded();
    // The list was filled again: nothing is selected.
    void ClearUserMacroSelection() { selectedMacro_ = -1; }

    int GetSelectedUserMacro() const { return selectedMacro_; }
    int GetMdiStartOffset() const { return mdiStartOffset_; }

    // CALL "User07.txt" for 7.
    static std::string UserMacroCall(int n);

private:
    RunControl& run_;
    PrgExecState& state_;
    CommandLineHost& host_;
    int selectedMacro_ = -1;
    int mdiStartOffset_ = 0;
};
