#pragma once

// Manual control of the machine from the main window: jogging, feed hold and resume,
// homing, the moves to the park position, the work zero and the camera cross-hair, the
// move of one axis to its program zero, the work offset set to the camera cross-hair, and
// the spindle and coolant toggles; with the two guards every manual action passes (the
// machine-ready check on the shown emergency-stop state, and the homing check that offers
// to home an unhomed machine) and the enabled state of the manual controls.
//
// Each manual action has one entry point here, which checks the right of the on-screen
// button that offers it (telling the operator and logging when it is missing), so that
// buttons, hotkeys, pendants and commands all pass the same checks. The window owns one
// beside its RunControl and implements ManualControlHost for its dialogs and controls; the
// machine is the active back end and the active machine-state view. GUI thread only.

#include "core/Coordinates.h"

#include <chrono>
#include <functional>
#include <string>

class JogSettings;
class PrgExecState;

// The window side of manual control.
class ManualControlHost {
public:
    // Answers of the homing question.
    enum HomingAnswer { HomeNow = 0, NoHoming = 1, CancelHoming = 2 };
    // The toggle buttons of the direct moves.
    enum MoveButton { ParkButton = 0, ZeroButton = 1 };

    virtual ~ManualControlHost() = default;
    // The emergency-stop state and the traffic light the poll shows (RunControl).
    virtual int GetShownEStopState() = 0;
    virtual int GetTrafficLight() = 0;
    // The user's right: silent to enable a control; otherwise a refusal is shown and
    // logged.
    virtual bool CheckRight(int right, bool silent) = 0;
    virtual void Print(const std::string& text) = 0;
    virtual void StartTimer1() = 0;
    // Ends the mode of the handwheel, if there is one.
    virtual void ResetHandwheelMode(bool keep) = 0;
    // The "round position" check box.
    virtual bool IsRoundPosition() = 0;
    virtual void EnableJogging() = 0;
    // "Homing recommended" with "Home now", "No homing" and Cancel (input devices
    // suspended around it).
    virtual HomingAnswer AskHoming() = 0;
    // "Homing axis %s" with OK and Cancel (a message box the operator may suppress); true
    // for OK.
    virtual bool ConfirmAxisHoming(const std::string& axisName) = 0;
    // The real machine's start-up switch check passed.
    virtual bool IsSwitchCheckPassed() = 0;
    // A command line as an MDI run (manual-action mode 2), and one without mode.
    virtual void RunMdiCommand(const std::string& text) = 0;
    virtual void ExecuteCommandLine(const std::string& text) = 0;
    virtual void UpdateSpindleButtons() = 0;
    virtual void UpdateCoolantButtons() = 0;
    // The feed override (the window's setter: right, display, machine).
    virtual double GetFeedOverride() = 0;
    virtual void SetFeedOverride(double percent) = 0;
    virtual void ShowMoveButton(MoveButton button, bool pressed) = 0;
    // The axis choice of the zero move is "XY only".
    virtual bool IsXyOnly() = 0;
    // The active G54..G59 offset takes this total offset and is stored.
    virtual void ChangeOffsetTo(const AxisVector& offset) = 0;
    // The camera display is open.
    virtual bool IsCameraOpen() = 0;
};

// What the manual controls may do now (EnableJogging), before the rights of each control.
struct ManualEnables {
    bool allowed = false;       // jog, direct moves, tool change
    bool homing = false;        // the home buttons (also to stop a running homing)
    bool outputs = false;       // coolant
    bool spindle = false;       // spindle, and the outputs list
    bool outputList = false;    // the diagnosis page's outputs (before its right)
    bool maintenance = false;   // the maintenance button
    bool macroRunning = false;  // an MDI line or macro runs: list off, stop button on
    bool macros = false;        // the macro list (before a row is selected)
    bool startPossible = false;
    bool running = false;
};

class ManualControl {
public:
    // Rights of the manual actions (those of the buttons that offer them).
    static constexpr int RightJogX = 11010100;   // X; Y, Z .. W follow in steps of 100
    static constexpr int RightHoming = 11020000;
    static constexpr int RightMoveToPark = 13060000;
    static constexpr int RightMoveToZero = 13070000;
    static constexpr int RightChangeOffsets = 13080000;
    static constexpr int RightSpindleCw = 11060100;   // element 7
    static constexpr int RightSpindleCcw = 11060200;  // element 8
    static constexpr int RightMist = 11060300;        // element 9
    static constexpr int RightFlood = 11060400;       // element 10
    static constexpr int RightStartMacros = 13090000;
    // The feed override of a machine that runs as programmed.
    static constexpr double FullFeedOverride = 100.0;
    static constexpr int RightChangeOutputs = 11060500;
    // Machine-state flags and signals.
    static constexpr int FlagSpindleCw = 0;
    static constexpr int FlagSpindleCcw = 1;
    static constexpr int FlagMist = 2;
    static constexpr int FlagFlood = 3;
    static constexpr int FlagHomed = 9;
    static constexpr int InputAutoHomingDone = 81;
    static constexpr int OutputHomingCompleted = 27;
    static constexpr int OutputMist = 7;
    static constexpr int OutputFlood = 8;
    // ToggleOutput kinds.
    static constexpr int KindSpindleCw = 3;
    static constexpr int KindSpindleCcw = 4;
    static constexpr int KindMist = 7;
    static constexpr int KindFlood = 8;
    // Settings.
    static constexpr int DoorModeJogAllowed = 3;
    static constexpr int WarnHomeNever = 2;
    static constexpr int KeepoutError = -1062;

    ManualControl(PrgExecState& state, ManualControlHost& host, JogSettings& jog, int& manualMode);

    // ---- Guards ----------------------------------------------------------------------
    // The shown emergency-stop state allows a manual action: 0, 7 and demo; door open
    // with allowDoorOpen and "SafetyDoorMode" 3; maintenance with allowMaintenance. A
    // refusal prints the machine's safety status text.
    bool CheckMachineReady(bool allowMaintenance, bool allowDoorOpen);
    // The pure table of CheckMachineReady.
    static bool IsReadyState(int state, bool allowMaintenance, bool allowDoorOpen, int safetyDoorMode);
    // True when the axes count as homed or homing is not asked for; otherwise asks. With
    // proceed false it refuses whenever it had to ask.
    bool CheckHoming(bool proceed);

    // ---- Jogging ---------------------------------------------------------------------
    // A jog of one axis (axis2 < 0) or two, direction +1 / -1, at the speed of a speed
    // position (-1: the current jog speed) with the current step.
    void JogStart(int axis, int direction, int speedPosition, int axis2, int direction2);
    void JogStop();
    void FeedHold();
    void FeedResume();
    // The feed override was set from `before` to `after` (by any control). Brought to 0
    // other than by Pause (F- step by step, a pendant) it holds the machine as Pause does;
    // what a stop or Feed resume gives back is the override the operator ran at before
    // the hold: the last one that stood for SettledFeedTime before it was changed (the
    // values a quick run of F- steps or a pendant's knob passes do not count). Leaving 0
    // by any control (F+, a pendant, the 100 % button) ends the hold: the operator has
    // chosen the new value.
    void NoteFeedOverride(double before, double after);
    static constexpr std::chrono::milliseconds SettledFeedTime{2000};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // A stop in force ends the hold: its own moves (the stop macro's lift) run at the
    // override the hold took back. Nothing while nothing holds.
    void EndFeedHold();
    // The override a feed hold took back and Feed resume restores; 0 while nothing holds.
    double GetHeldFeedOverride() const { return heldFeedOverride_; }
    // The handwheel's door command; returns the manual-action mode.
    int UnlockDoorWhenIdle();

    // ---- Homing ----------------------------------------------------------------------
    // Axis 0..8, or negative for all; a second call while homing stops it.
    void HomeAxes(int axis);

    // ---- Direct moves ----------------------------------------------------------------
    // Starts a move to `target` (machine coordinates), or with start false stops the
    // running manual action. False when no move was started. `asChosen` moves every axis
    // where the target says (the rotation's rotary axes): the axes kept out of park and
    // reference moves ("ExcludeG28") and the jog's "XY only" choice do not hold them back.
    bool DirectMove(bool start, const AxisVector& target, bool asChosen = false);
    void MoveToPark();
    void MoveToZero();
    void MoveToCamera(bool toCamera);
    void SetOffsetToCamera();
    // Key down: axis 0..; key up: -1.
    void MoveAxisToZero(int axis);
    // A direct move started by the park, zero or camera controls or of chosen axes runs;
    // the poll ends it.
    bool IsDirectMoveActive() const { return parkPressed_ || zeroPressed_ || cameraMove_ || chosenMove_; }
    bool IsParkPressed() const { return parkPressed_; }
    bool IsZeroPressed() const { return zeroPressed_; }
    // The poll found the move at its end: buttons released, camera move over.
    void EndDirectMove();

    // The legs of a direct move in machine coordinates, prepared as DirectMove does: the
    // target with excluded axes kept, "XY only" applied (selection), clamped into the soft
    // limits, and the travel height of Z (and W, when it is raised like Z; -1 otherwise).
    struct MovePlan {
        AxisVector target;
        double travelZ = 0.0;
        double travelW = 0.0;
        int w = -1;
        bool hitsKeepout = false;
    };
    // `keepExcluded` false lets the excluded axes move too.
    static MovePlan PlanDirectMove(const AxisVector& current, const AxisVector& target, bool xyOnly,
                                   bool keepExcluded = true);

    // ---- Outputs ---------------------------------------------------------------------
    // 3 spindle CW, 4 spindle CCW, 7 mist, 8 flood.
    void ToggleOutput(int kind);

    // ---- Enabling --------------------------------------------------------------------
    ManualEnables ComputeEnables() const;
    static int JogRightOfAxis(int axis);

private:
    bool StartPlannedMove(const MovePlan& plan);
    // Sets the override the hold took back; the hold is over.
    void GiveBackHeldFeed();

    PrgExecState& state_;
    ManualControlHost& host_;
    JogSettings& jog_;
    int& manualMode_;
    double heldFeedOverride_ = 0.0;
    // The last override that stood for SettledFeedTime, and when the override last changed.
    double feedRanAt_ = FullFeedOverride;
    std::chrono::steady_clock::time_point lastFeedChange_{};
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    bool parkPressed_ = false;
    bool zeroPressed_ = false;
    bool cameraMove_ = false;
    // A move of chosen axes (DirectMove asChosen) runs; the poll ends it at its target.
    bool chosenMove_ = false;
};
