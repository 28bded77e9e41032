#pragma once

// The operator's choice of how an interrupted program goes on, and the settings it
// carries: the change object of the "Resume Program" dialog. The dialog shows it in its
// fields and hands it back on OK; Apply stores it where run control finds it: the safe Z
// level and the rapid choice in the machine configuration (the safe Z level written to
// "ParameterTable.txt" at once), the approach feed in the F variable of the active view.
// Run control reads the choice's result and then prepares the run from the line.
//
// GUI thread only (the Start command runs it while the machine is idle).

#include <optional>

// The ways on from an interrupted run.
enum class RunFromWay {
    Retract,    // retract to the safe Z level, move XY to the start, plunge, continue
    Immediate,  // start at once from the current position and line
    CursorOnly, // put the program cursor back on the stop line, start nothing
};

// Results of the choice (RunFromDialog::Run): what run control does next.
constexpr int RunFromCancelled = 0;
constexpr int RunFromImmediate = 1;
constexpr int RunFromRetract = 2;
constexpr int RunFromCursorOnly = 3;

// Bits of the program-execution flags word that the choice warns about.
constexpr int RunFromMachineMovedFlag = 8; // the machine was moved since the stop
constexpr int RunFromOtherLineFlag = 16;   // another program line was selected since

// What the dialog shows for a flags word: the caution picture and text for a moved
// machine, the warning text for another line, and the warning picture only when the
// caution picture is not shown already.
struct RunFromWarnings {
    bool caution = false;
    bool warningText = false;
    bool warningPicture = false;
};
RunFromWarnings GetRunFromWarnings(int flags);

// The F variable of the active machine view, or "DefaultFeed" when that is 0 or negative
// (or no view is active).
double GetFeedOrDefault();

class RunFromChoice {
public:
    static constexpr double SafeZMin = -999.999; // mm
    static constexpr double SafeZMax = 999.999;

    // Starts from the stored settings: "SafeZLevel", "RunFromRapid", GetFeedOrDefault;
    // the retract way selected.
    RunFromChoice();

    // The largest approach feed, mm/min: 60 times the fastest axis (units per second).
    static double GetFeedMax();

    // The operator selects a way. Retract gives the rapid choice the stored setting back
    // and lets the operator change it; Immediate first keeps the current rapid choice as
    // the setting (memory only, so that it survives the detour), then clears it and
    // locks it; CursorOnly leaves both as they are.
    void SelectWay(RunFromWay way);
    RunFromWay GetWay() const { return way_; }
    // Whether the operator may change the rapid choice.
    bool IsRapidXYEnabled() const { return rapidXYEnabled_; }

    // The safe Z level as the operator left its field: a number is taken; a field that
    // holds none (emptied) keeps the previous level, since reading it as 0 would retract
    // to the work zero, into the part. False when the previous level was kept.
    bool TakeSafeZ(std::optional<double> mm);

    // OK: stores the safe Z level and the rapid choice, writes the offsets with the safe
    // Z level into the parameter file, puts the feed into the F variable of the active
    // view and returns RunFromImmediate, RunFromRetract or RunFromCursorOnly. A failed
    // write is logged by the file; the choice still counts.
    int Apply() const;

    double safeZMm = 0.0;      // safe Z level, mm
    bool rapidXY = false;      // XY moves at the safe Z level at rapid feed
    double feedMmPerMin = 0.0; // approach feed; 0 makes run control use "DefaultFeed"

private:
    RunFromWay way_ = RunFromWay::Retract;
    bool rapidXYEnabled_ = true;
};
