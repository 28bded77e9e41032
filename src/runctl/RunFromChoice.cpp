/*
 * Carries the operator's resume settings from the stored configuration to the dialog and back.
 * Construction copies the settings into public fields, which SelectWay and TakeSafeZ adjust as the
 * operator works. Apply then writes them out and turns the selected way into the result code run
 * control acts on.
 */
#include "runctl/RunFromChoice.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "machine/MachineState.h"

namespace {

constexpr double SecondsPerMinute = 60.0;

} // namespace

RunFromWarnings GetRunFromWarnings(int flags)
{
    RunFromWarnings w;
    w.caution = (flags & RunFromMachineMovedFlag) != 0;
    w.warningText = (flags & RunFromOtherLineFlag) != 0;
    // Flags 16 give text and picture; flags 24 also set the caution, so the picture stays off.
    w.warningPicture = w.warningText && !w.caution;
    return w;
}

double GetFeedOrDefault()
{
    // Loaded once, so the null test and the read use the same pointer.
    MachineState* view = ActiveMachineState.load();
    const double feed = view ? view->GetLetterVar('F') : 0.0;
    return feed > 0.0 ? feed : static_cast<double>(TheGeneralConfig.DefaultFeed);
}

RunFromChoice::RunFromChoice()
    : safeZMm(TheMachineConfig.SafeZLevel), rapidXY(TheMachineConfig.RunFromRapid), feedMmPerMin(GetFeedOrDefault())
{
}

double RunFromChoice::GetFeedMax()
{
    // An axis maximum of 50 per second gives 3000 per minute.
    return SecondsPerMinute * TheMachineConfig.MaxAxisVelocity;
}

void RunFromChoice::SelectWay(RunFromWay way)
{
    way_ = way;
    switch (way) {
    case RunFromWay::Retract:
        rapidXY = TheMachineConfig.RunFromRapid;
        rapidXYEnabled_ = true;
        break;
    case RunFromWay::Immediate:
        // Must precede the clearing below, because Retract reads the choice back from here.
        TheMachineConfig.RunFromRapid = rapidXY;
        rapidXY = false;
        rapidXYEnabled_ = false;
        break;
    case RunFromWay::CursorOnly: break;
    }
}

bool RunFromChoice::TakeSafeZ(std::optional<double> mm)
{
    if (!mm) return false;
    safeZMm = *mm;
    return true;
}

int RunFromChoice::Apply() const
{
    // Set before SaveOffsets, so that the file gets the new level.
    TheMachineConfig.SafeZLevel = safeZMm;
    TheMachineConfig.RunFromRapid = rapidXY;
    // "RunFromRapid" belongs to the axis section and reaches the file with its next save.
    TheMachineConfig.SaveOffsets(ParameterTableFile);
    WriteOrTell(ParameterTableFile);
    if (MachineState* view = ActiveMachineState.load())
        view->SetLetterVar('F', feedMmPerMin);
    else
        LogMessage(LogUserMessage, "RunFromChoice: no active machine view, the approach feed is not set");
    switch (way_) {
    case RunFromWay::Immediate: return RunFromImmediate;
    case RunFromWay::Retract: return RunFromRetract;
    case RunFromWay::CursorOnly: break;
    }
    return RunFromCursorOnly;
}
