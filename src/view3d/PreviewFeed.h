#pragma once

// The preview build on two threads: the interpreter runs on the building thread and its
// calls go, in batches, to a worker thread on which the tool-path builder does its work
// per move (conversion, arc points, extents, time estimate, normals, the pen's arrays).
// The wall time of a build becomes about the larger of the two halves instead of their
// sum. The result is the one the builder gives when it is called directly: every call
// reaches it in the interpreter's order, with the program line and the conversion in
// effect when the interpreter made it.
//
// What the interpreter reads back stays on the building thread: the machine-state view's
// position and modal state are kept here as the builder keeps them when it is called
// directly (the builder runs detached), and every move carries a copy of the view's
// conversion (made only when the view's node or its revision changed). A tool change
// opens a new path list, which needs the GL context: it settles the worker and is done
// here. The builder's position (GetPosition) is read after settling.
//
// Threads: everything here is called on the building thread (the GUI thread for the
// view). Between Start and Stop the builder belongs to the worker except after Settle,
// until the next call that feeds it: whoever touches the builder or its pen in between
// (the view's frame, the live path, a getter) settles first.

#include "core/BatchPipe.h"
#include "core/Coordinates.h"
#include "machine/CommandWord.h"
#include "machine/FrontEnd.h"
#include "machine/Transformation.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class ToolPathBuilder;

// One call of the interpreter as the worker replays it, in one cache line: the building
// thread writes the calls and the worker reads them, so each costs the two one line's
// transfer. Moves carry X, Y and Z; the other six axes of a target come in an Axes call
// before it whenever they differ from the last ones sent (bit for bit), and the node the
// moves convert through in a Conversion call whenever it changes.
struct alignas(64) PreviewCall {
    enum Kind : std::uint8_t {
        Line,           // xyz, feed, flag: rapid
        Arc,            // xyz, centre, feed, axis, flag: clockwise
        Word,           // code, number, argument: a word the builder draws (DrawsWord)
        ViewFlag,       // flag
        RadiusComp,
        ProgrammedLine, // xyz
        ProgrammedArc,  // xyz, centre, axis, flag: clockwise
        Axes,           // the six axes after Z of the targets that follow
        Conversion,     // the node of the moves that follow (null: no machine-state view)
    };
    static constexpr int OtherAxes = NumAxes - 3;

    Kind kind = Line;
    bool flag = false;
    std::uint8_t axis = 0;  // the arcs: the axis normal to their plane
    char code = 0;          // Word: the letter
    std::int32_t line = 0;  // the program line the call belongs to
    double feed = 0.0;      // the moves; Word: the argument
    union {
        // Line, Arc and the programmed ones: X, Y, Z and the arc's centre; Axes: the six
        // other axes; Word: the number.
        double values[OtherAxes] = {};
        // Conversion: the node.
        const Transformation* conversion;
    };
};
static_assert(sizeof(PreviewCall) == 64, "a call fills one cache line");

// Aligned to a cache line of its own: the builder beside it is written by the worker
// with every call, this by the building thread.
class alignas(64) PreviewFeed : public FrontEnd {
public:
    // The builder is not owned and must outlive the feed.
    explicit PreviewFeed(ToolPathBuilder& builder) : builder_(builder) {}
    ~PreviewFeed() override;
    PreviewFeed(const PreviewFeed&) = delete;
    PreviewFeed& operator=(const PreviewFeed&) = delete;

    // A second processor is there to run the worker (the process may run on more than
    // one); on one the builder is better called directly (the halves would only take
    // turns).
    static bool IsWorthwhile();
    // Builds run on two threads (default: IsWorthwhile); off, every call goes to the
    // builder directly.
    void SetTwoThreads(bool on) { twoThreads_ = on; }

    // ---- FrontEnd: the builder's, on two threads while a build runs -----------------
    // Starts the builder's build and, with two threads, the worker.
    void StartProgram(const std::string& fileName) override;
    // Stops the worker, then ends the builder's build.
    void EndProgram() override;
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) override;
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                bool clockwise) override;
    void AddCmd(const CommandWord& word) override;
    void SetViewFlag(bool flag) override;
    void BeginRadiusComp() override;
    void AddProgrammedLine(const AxisVector& target) override;
    void AddProgrammedArc(const AxisVector& target, const Point3D& centre, int normalAxis, bool clockwise) override;
    void SetLine(std::int32_t line) override;
    // The feed's view is the builder's.
    void SetMachineState(MachineState* view) override;
    // The end of the last built move, after settling.
    AxisVector GetPosition() override;

    // The worker runs (between StartProgram and EndProgram, with two threads).
    bool IsActive() const { return pipe_.IsRunning(); }
    // Waits until the builder has done every call so far. No effect while not active.
    void Settle();
    // Runs on the building thread every few milliseconds while it waits for the worker
    // (which may be far behind: the drawn part of a program costs it more than the
    // interpreter), so that a GUI thread keeps processing its events; none by default.
    // It must not feed the feed.
    void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }
    // After the building thread changed the builder while settled (its tool section):
    // the feed takes it over.
    void TakeBuilderState();

private:
    // Begins feeding the builder, whose build has started: it runs detached on the
    // worker from now on.
    void Start();
    // Settles, ends the worker and attaches the builder to its view again, at the last
    // program line. No effect while not active.
    void Stop();
    // A new call of the kind, with the line.
    PreviewCall& Next(PreviewCall::Kind kind);
    // A move to `target`: the conversion and the other axes go first when they changed;
    // its X, Y and Z are written into the call.
    PreviewCall& NextMove(PreviewCall::Kind kind, const AxisVector& target);
    // An arc or programmed arc: the view goes to its end, then NextMove with the centre,
    // the plane and the direction.
    PreviewCall& NextArc(PreviewCall::Kind kind, const AxisVector& target, const Point3D& centre, int normalAxis,
                         bool clockwise);
    // The view's position follows the interpreter as the builder would set it.
    void SetViewPosition(const AxisVector& position);
    // The worker: replays the calls into the builder.
    void Replay(std::vector<PreviewCall>& calls);

    ToolPathBuilder& builder_;
    // Taken from the builder when a build starts (and after a tool change): the building
    // thread reads nothing of the builder while the worker writes it.
    MachineState* state_ = nullptr;
    bool substituteZ_ = false;
    // The worker's share per call is uneven: the drawn part of a program (the first lines,
    // as a rule) costs it far more than the interpreter, the rest far less. The queue
    // lets the interpreter run that far ahead instead of waiting (at most 16 MB of calls).
    static constexpr size_t QueuedBatches = 64;
    // Spent batches rest (4 MB) before the building thread writes them again: lines the
    // worker's core still held cost the interpreter's thread 0.4 to 0.6 times the
    // interpreter's own time in a build.
    static constexpr size_t RestingBatches = 16;
    BatchPipe<PreviewCall> pipe_{BatchPipe<PreviewCall>::DefaultBatchItems, QueuedBatches, RestingBatches};
    // Copies of the conversions the moves use, unchanged while the worker may read them;
    // the node and revision of the last one.
    std::deque<Transformation> conversions_;
    const Transformation* node_ = nullptr;
    std::uint64_t revision_ = 0;
    std::int32_t line_ = 0;
    bool twoThreads_ = IsWorthwhile();
    std::function<void()> waitHook_;
    // The other axes last sent (bits), and whether any were.
    std::uint64_t otherAxes_[PreviewCall::OtherAxes] = {};
    bool otherAxesSent_ = false;
    // The worker's side, on cache lines of its own (the worker writes it with every call,
    // the building thread reads the fields above with every move): the target of the
    // moves it replays (the other axes as sent).
    // (The feed's own alignment keeps what follows it off that line.)
    alignas(64) AxisVector replayTarget_;
};
