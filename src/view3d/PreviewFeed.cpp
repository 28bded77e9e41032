/*
 * Hands the interpreter's calls to the tool-path builder, directly or, while the worker runs, as
 * PreviewCall records that Replay turns back into builder calls. The building thread works from
 * its own copies of the line, the state pointer and the Z flag, and settles the worker before it
 * touches the builder itself. Start detaches the builder and Stop attaches it again; between them
 * the order of the records carries the meaning, since conversions and the other axes apply to the
 * moves that follow.
 */
#include "view3d/PreviewFeed.h"

#include "machine/MachineState.h"
#include "machine/StateChange.h"
#include "view3d/ToolPathBuilder.h"

#include <sched.h>

#include <bit>
#include <thread>

PreviewFeed::~PreviewFeed()
{
    // An exception leaving a destructor would end the program, so a failure of the worker stops
    // here.
    try {
        Stop();
    } catch (...) {
    }
}

bool PreviewFeed::IsWorthwhile()
{
    // The processors this process may run on (a process held to one by its affinity
    // counts one), else those of the machine.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed) > 1;
    // An unknown count comes back as 0 and is taken as no second processor.
    return std::thread::hardware_concurrency() > 1;
}

void PreviewFeed::Start()
{
    // A worker still running could be reading conversions_, so it ends before they are cleared.
    Stop();
    conversions_.clear();
    node_ = nullptr;
    revision_ = 0;
    // Makes the first move send the other axes, as replayTarget_ may still hold those of an
    // earlier build.
    otherAxesSent_ = false;
    // The builder is read and detached before the pipe starts; after that it belongs to the
    // worker.
    line_ = builder_.GetCursorLine();
    TakeBuilderState();
    builder_.Detach(true);
    pipe_.Start([this](std::vector<PreviewCall>& calls) { Replay(calls); });
}

void PreviewFeed::StartProgram(const std::string& fileName)
{
    // A build that was never ended is ended first.
    Stop();
    builder_.StartProgram(fileName);
    // When the builder has not begun a build, no worker starts and the calls keep going to it
    // directly.
    if (builder_.IsBuilding() && twoThreads_) Start();
}

void PreviewFeed::EndProgram()
{
    // The last moves are built, and the list closes on this thread.
    Stop();
    builder_.EndProgram();
}

void PreviewFeed::SetMachineState(MachineState* view)
{
    // The worker may be converting moves through the old view, so it finishes them before the view
    // is exchanged.
    Settle();
    FrontEnd::SetMachineState(view);
    builder_.SetMachineState(view);
    TakeBuilderState();
}

AxisVector PreviewFeed::GetPosition()
{
    Settle();
    return builder_.GetPosition();
}

void PreviewFeed::SetLine(std::int32_t line)
{
    // A line alone sends nothing: Next stamps it on each call, so calls already queued keep
    // theirs.
    if (IsActive())
        line_ = line;
    else
        builder_.SetLine(line);
}

void PreviewFeed::Settle()
{
    if (!IsActive()) return;
    pipe_.Settle(waitHook_);
    // The builder knows only the line of the last replayed call; a later SetLine reaches it here.
    builder_.SetLine(line_);
}

void PreviewFeed::TakeBuilderState()
{
    state_ = builder_.GetMachineState();
    substituteZ_ = builder_.IsSubstitutingZ();
}

void PreviewFeed::Stop()
{
    if (!IsActive()) return;
    // The builder is attached again even when the worker failed.
    struct Attach {
        PreviewFeed& feed;
        ~Attach()
        {
            // Runs after the pipe has stopped, or while an exception from it passes through.
            feed.builder_.Detach(false);
            feed.builder_.SetLine(feed.line_);
        }
    } attach{*this};
    pipe_.Settle(waitHook_);
    pipe_.Stop();
}

// Sets only the kind and the line; the caller writes the fields that Replay reads for that kind.
PreviewCall& PreviewFeed::Next(PreviewCall::Kind kind)
{
    PreviewCall& call = pipe_.Next();
    call.kind = kind;
    call.line = line_;
    return call;
}

// Sends up to three records, and their order matters: the conversion, the other axes, then the
// move that uses both.
PreviewCall& PreviewFeed::NextMove(PreviewCall::Kind kind, const AxisVector& target)
{
    const Transformation* node = state_ ? &state_->GetCurrentTransformation() : nullptr;
    // The same node with a new revision has changed its contents, so it needs a new copy as well.
    if (node != node_ || (node && node->GetRevision() != revision_)) {
        const Transformation* conversion = nullptr;
        if (node) {
            // The worker holds pointers to earlier copies. A deque leaves its elements in place
            // when it grows at the end; a vector would move them.
            conversions_.emplace_back().HoldConversionOf(*node);
            conversion = &conversions_.back();
            revision_ = node->GetRevision();
        }
        node_ = node;
        Next(PreviewCall::Conversion).conversion = conversion;
    }
    std::uint64_t bits[PreviewCall::OtherAxes];
    bool same = otherAxesSent_;
    for (int i = 0; i < PreviewCall::OtherAxes; ++i) {
        // Compared as bits, 0.0 and -0.0 count as different and a NaN equals itself, so the
        // builder gets exactly the values it was called with. A program that moves only X, Y and Z
        // sends one Axes record, before its first move.
        bits[i] = std::bit_cast<std::uint64_t>(target[3 + i]);
        same = same && bits[i] == otherAxes_[i];
    }
    if (!same) {
        PreviewCall& axes = Next(PreviewCall::Axes);
        for (int i = 0; i < PreviewCall::OtherAxes; ++i) {
            axes.values[i] = target[3 + i];
            otherAxes_[i] = bits[i];
        }
        otherAxesSent_ = true;
    }
    PreviewCall& call = Next(kind);
    call.values[0] = target[0];
    call.values[1] = target[1];
    call.values[2] = target[2];
    return call;
}

PreviewCall& PreviewFeed::NextArc(PreviewCall::Kind kind, const AxisVector& target, const Point3D& centre,
                                  int normalAxis, bool clockwise)
{
    // The builder sets the view to an arc's end before it draws the arc.
    SetViewPosition(target);
    PreviewCall& call = NextMove(kind, target);
    call.values[3] = centre.x;
    call.values[4] = centre.y;
    call.values[5] = centre.z;
    call.axis = static_cast<std::uint8_t>(normalAxis);
    call.flag = clockwise;
    return call;
}

void PreviewFeed::SetViewPosition(const AxisVector& position)
{
    // The position is set at once on this thread, ahead of the worker, so the interpreter reads
    // the end of its own last move.
    if (state_) state_->SetPosition(position);
}

void PreviewFeed::AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC)
{
    if (!IsActive()) {
        builder_.AddLine(target, feed, rapid, condition, keepC);
        return;
    }
    // The marked tool's moves have Z taken from A (the builder does the same with them);
    // the tool sections change only on this thread, after settling, so the flag is
    // current.
    if (substituteZ_) {
        AxisVector t = target;
        t[2] = target[3];
        SetViewPosition(t);
    } else {
        SetViewPosition(target);
    }
    // Carries the target as programmed, because the builder substitutes Z itself. With Z 5 and A
    // 12 the view stands at Z 12, while the record holds 5 and A travels with the other axes.
    PreviewCall& call = NextMove(PreviewCall::Line, target);
    call.feed = feed;
    call.flag = rapid;
}

void PreviewFeed::AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                         bool clockwise)
{
    if (!IsActive()) {
        builder_.AddArc(target, centre, feed, normalAxis, clockwise);
        return;
    }
    PreviewCall& call = NextArc(PreviewCall::Arc, target, centre, normalAxis, clockwise);
    call.feed = feed;
}

void PreviewFeed::AddCmd(const CommandWord& word)
{
    if (!IsActive()) {
        builder_.AddCmd(word);
        return;
    }
    if (ToolPathBuilder::DrawsWord(word)) {
        if (word.code == 'T') {
            // A new tool section makes a new path list: here, with the GL context.
            Settle();
            // The moves before the tool change are drawn by now, so they land in the old path
            // list.
            builder_.ApplyWord(word);
            // The new tool section may have changed whether Z is substituted, which the next
            // AddLine asks.
            TakeBuilderState();
        } else {
            PreviewCall& call = Next(PreviewCall::Word);
            call.code = word.code;
            call.values[0] = word.number;
            call.feed = word.argument;
        }
    }
    // Runs for every word while active, drawn or not. If it changes the current transformation,
    // the next move finds another node or revision and sends a new copy.
    if (state_) ExecuteStateChange(*state_, word);
}

void PreviewFeed::SetViewFlag(bool flag)
{
    if (IsActive())
        Next(PreviewCall::ViewFlag).flag = flag;
    else
        builder_.SetViewFlag(flag);
}

void PreviewFeed::BeginRadiusComp()
{
    if (IsActive())
        Next(PreviewCall::RadiusComp);
    else
        builder_.BeginRadiusComp();
}

void PreviewFeed::AddProgrammedLine(const AxisVector& target)
{
    // Unlike AddLine, this leaves the view's position alone; programmed arcs move it in NextArc.
    if (IsActive())
        NextMove(PreviewCall::ProgrammedLine, target);
    else
        builder_.AddProgrammedLine(target);
}

void PreviewFeed::AddProgrammedArc(const AxisVector& target, const Point3D& centre, int normalAxis, bool clockwise)
{
    if (!IsActive()) {
        builder_.AddProgrammedArc(target, centre, normalAxis, clockwise);
        return;
    }
    NextArc(PreviewCall::ProgrammedArc, target, centre, normalAxis, clockwise);
}

void PreviewFeed::Replay(std::vector<PreviewCall>& calls)
{
    ToolPathBuilder& builder = builder_;
    // Kept between batches, because the Axes record a move relies on may have come in an earlier
    // one.
    AxisVector& target = replayTarget_;
    for (const PreviewCall& call : calls) {
        builder.SetLine(call.line);
        switch (call.kind) {
        case PreviewCall::Line:
            target[0] = call.values[0];
            target[1] = call.values[1];
            target[2] = call.values[2];
            // A record does not carry the condition or keepC, so null and false stand in for them.
            builder.AddLine(target, call.feed, call.flag, nullptr, false);
            break;
        case PreviewCall::Arc:
            target[0] = call.values[0];
            target[1] = call.values[1];
            target[2] = call.values[2];
            builder.AddArc(target, Point3D(call.values[3], call.values[4], call.values[5]), call.feed, call.axis,
                           call.flag);
            break;
        case PreviewCall::Word: {
            // The number travelled as a double, which holds every 32-bit integer exactly, and the
            // argument in the feed field.
            CommandWord word(call.code, static_cast<std::int32_t>(call.values[0]));
            word.argument = call.feed;
            builder.ApplyWord(word);
            break;
        }
        case PreviewCall::ViewFlag:
            builder.SetViewFlag(call.flag);
            break;
        case PreviewCall::RadiusComp:
            builder.BeginRadiusComp();
            break;
        case PreviewCall::ProgrammedLine:
            target[0] = call.values[0];
            target[1] = call.values[1];
            target[2] = call.values[2];
            builder.AddProgrammedLine(target);
            break;
        case PreviewCall::ProgrammedArc:
            target[0] = call.values[0];
            target[1] = call.values[1];
            target[2] = call.values[2];
            builder.AddProgrammedArc(target, Point3D(call.values[3], call.values[4], call.values[5]), call.axis,
                                     call.flag);
            break;
        case PreviewCall::Axes:
            // Fills target[3] up to the last axis; X, Y and Z come with each move.
            for (int i = 0; i < PreviewCall::OtherAxes; ++i) target[3 + i] = call.values[i];
            break;
        case PreviewCall::Conversion:
            // Points into conversions_, which is cleared only in Start, once the worker has
            // stopped.
            builder.SetConversion(call.conversion);
            break;
        }
    }
}
