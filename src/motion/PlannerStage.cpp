/*
 * Passes the interpreter's motion calls straight to the look-ahead planner, which feeds its points
 * to the sink, and adds logic of its own mainly for modal commands. Such a command may first
 * release the pending segment, then passes the machine's first hook, becomes a change, passes the
 * second hook and is handed back to the planner to propagate. Scaling and rotation bring the
 * look-ahead transformation up to date before that change is made, G69 after it has been
 * propagated.
 */
#include "motion/PlannerStage.h"

#include "core/Logging.h"
#include "machine/BackEnd.h"
#include "machine/CommandWord.h"
#include "motion/PointSink.h"

#include <utility>

#include "machine/MachineState.h"
#include "machine/StateChange.h"
#include "machine/Transformation.h"

namespace {

constexpr int DwellNumber = 4;
constexpr int ScalingNumber = 51;
constexpr int RotationNumber = 68;
constexpr int TransformationSetNumber = 69;
constexpr int HomingNumber = 74;
constexpr int WorkOffsetNumber = 54;
constexpr int FirstOffsetNumber = 53;
constexpr int LastOffsetNumber = 59;
constexpr int LastPathNumber = 3;
constexpr int WorkOffsetVariable = 909;

// Compares letter and number only, so a G69 matches whatever its subCode or argument; callers that
// care check those themselves.
bool IsG(const CommandWord& word, int number)
{
    return word.code == 'G' && word.number == number;
}

} // namespace

// The planner receives this stage while it is still being constructed, so virtual calls made from
// the planner's constructor would not reach the overrides of a derived stage.
PlannerStage::PlannerStage(PointSink& sink) : sink_(sink), planner_(*this, sink) {}

void PlannerStage::StartProgram(const std::string&)
{
    planner_.StartProgram();
}

void PlannerStage::EndProgram()
{
    planner_.EndProgram();
}

void PlannerStage::AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool cTurn)
{
    planner_.AddLine(target, feed, rapid, condition, cTurn);
}

void PlannerStage::AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                          bool clockwise)
{
    planner_.AddArc(target, centre, feed, normalAxis, clockwise);
}

void PlannerStage::SetMotionStart(const Point3D& start, int gNumber, int tag)
{
    planner_.SetMotionStart(start, gNumber, tag);
}

void PlannerStage::AddCmd(const CommandWord& word)
{
    // The held-back segment has to go out before the change is created, otherwise the change would
    // be planned while that segment is still pending. This also happens for words that the hook
    // below then finishes without a change.
    if (LookaheadPlanner::ReleasesLookahead(word, planner_.State().engraverMode)) {
        planner_.DoLastMove(true);
        LogMessage(LogBufferMessage, "AddCmd ! c=%c n=%d a=%f", word.code, word.number, word.argument);
    }
    if (!CommandBeforeChange(word)) return;
    const MachineState* executing = GetMachineState();
    // Used for the log entries only. It reads both views anew at each call, so a call after an
    // adoption shows the new state; a missing executing view counts as 0.
    const auto transformationActive = [&] {
        return std::pair<int, int>(planner_.Trans().IsActive() ? 1 : 0,
                                   executing && executing->TransformationIsActive() ? 1 : 0);
    };
    if (word.code == '#' && word.number == WorkOffsetVariable) {
        const auto [lookAhead, act] = transformationActive();
        LogMessage(LogOffsetsInfo, "AddCmd #909 lookAhead=%d act=%d", lookAhead, act);
    }
    if (IsG(word, ScalingNumber) || IsG(word, RotationNumber)) {
        // The interpreter has scaled or turned the executing view's own node: the look-ahead
        // takes it over.
        if (executing && executing->GetCurrTransNum() > 0 && !executing->GetGlobalTrans()) {
            planner_.AdoptExecutingTransformation();
            const auto [lookAhead, act] = transformationActive();
            LogMessage(LogOffsetsInfo, "AddCmd G68 vor lookAhead=%d act=%d", lookAhead, act);
        } else {
            const auto [lookAhead, act] = transformationActive();
            LogMessage(LogOffsetsInfo, "AddCmd G68 NO lookAhead=%d act=%d", lookAhead, act);
        }
    }
    if (IsG(word, WorkOffsetNumber)) {
        const auto [lookAhead, act] = transformationActive();
        LogMessage(LogOffsetsInfo, "AddCmd G54 lookAhead=%d act=%d", lookAhead, act);
    }
    // Until PropagateChange takes the change, this function has to dispose of it, hence the catch
    // around the hook.
    StateChange* change = planner_.NewChange(word);
    try {
        CommandAfterChange(word);
    } catch (...) {
        // The command ended the run (a stop during a pause, the deferred stop): its change
        // goes nowhere.
        change->Dispose();
        throw;
    }
    // Selects what is logged, nothing else: G53 to G59 and everything up to G3, negative numbers
    // included, so G-1 passes while G17 does not.
    if (word.code == 'G' && ((word.number >= FirstOffsetNumber && word.number <= LastOffsetNumber) ||
                             word.number <= LastPathNumber)) {
        LogMessage(LogBufferMessage, "AddCmd G%d a=%f", word.number, word.argument);
        if (word.number == -1 && word.argument == 0.0) LogMessage(LogBufferMessage, "AddCmd G-1 0!!!");
    }
    planner_.PropagateChange(change);
    if (IsG(word, TransformationSetNumber)) {
        // The wait comes before the adoption so that the executing view is read at standstill,
        // after the change was propagated. With subCode 1, or no current transformation number
        // above 0, neither happens.
        if (executing && executing->GetCurrTransNum() > 0 && word.subCode != 1) {
            planner_.InternalWaitStop(false);
            planner_.AdoptExecutingTransformation();
            const auto [lookAhead, act] = transformationActive();
            LogMessage(LogOffsetsInfo, "AddCmd G69 nach lookAhead=%d act=%d", lookAhead, act);
        } else {
            const auto [lookAhead, act] = transformationActive();
            LogMessage(LogOffsetsInfo, "AddCmd G69 NO lookAhead=%d act=%d", lookAhead, act);
        }
    }
}

bool PlannerStage::CommandBeforeChange(const CommandWord& word)
{
    // A dwell and homing begin with the machine at a standstill; an output word is
    // switched in step with the stream. None of them is a change of the view.
    if (IsG(word, DwellNumber) || IsG(word, HomingNumber)) {
        planner_.InternalWaitStop(false);
        return false;
    }
    return word.code != 'O';
}

void PlannerStage::WaitIdle()
{
    // A break already flagged in the state word is handled before the wait for standstill starts.
    if (sink_.GetStateWord() & BackEnd::stateBreak) planner_.HandleBreak();
    planner_.WaitStop(false);
}

void PlannerStage::SetMaxRpm(double rpm)
{
    planner_.Velocity().SetMaxRpm(rpm);
}

void PlannerStage::SetExecMode(int mode)
{
    planner_.State().execMode = mode;
}

int PlannerStage::GetExecMode()
{
    return planner_.State().execMode;
}

AxisVector PlannerStage::GetPosition()
{
    return sink_.GetActualPosition();
}
