#pragma once

// Joining a drawing already read anew at another size, and carrying the operator's segment
// edits over to the contours that come out.
//
// A drawing's ends meet within PostProcessor::JoinToleranceMm at the size it is cut at, so
// its contours depend on the scale the conversion takes. When the import dialog takes
// another scale, the pieces already read are joined again (DrawingSource::JoinWorkAt: the
// drawing is not read again), and the segment editor's edits of the old contours are
// carried over to the new ones (CarryEdits):
// - a new contour made of the same pieces as an old one, or of some of the pieces of one
//   old contour alone (the new size parts them), takes that contour's switch ("Enabled"),
//   own values (depth or power, feed, tool) and place in its layer's cutting order, and
//   runs as its pieces ran there (direction); one made of the same pieces that ends where
//   it starts also starts where the old one did;
// - a new contour that takes pieces of several old contours keeps their edits where they
//   were all the same (a merge of untouched contours loses nothing). Otherwise their edits
//   cannot be carried: CarryEdits names them (LostEditsText), so that the operator is
//   asked before TakeJoin replaces the contours.
// An old contour a segment editor's "Move to end" or "Move to first" left switched off
// beside its copy is carried as it is, so the copy keeps its place.
//
// Threads: DrawingSource and the post-processor belong to the thread of the conversion
// (the window's thread while the import dialog runs). A JoinWork holds what it needs and
// touches neither of them, so it runs on any thread; JoinThread runs one on a thread of its
// own: the thread that made the JoinThread asks Done and Permille, may Stop it, and Takes
// the result; until Done the work's thread touches only the work and its JoinControl.

#include "import/PostProcessor.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The contours of a drawing joined at one scale, for the layers of its post-processor.
struct JoinedPieces {
    std::vector<std::vector<PPSegment>> layers; // per layer of the post-processor, in its order
    double scale = 0.0;     // mm a drawing unit the pieces were joined at
    double tolerance = 0.0; // the join tolerance at that scale, in drawing units
    int segmentCount = 0;   // PostProcessor::SegmentCount of the join
    bool complete = false;  // false: stopped before its end
};

// Between a JoinWork and the thread waiting for it: the stop asked for, and how far it has
// come. Any thread.
class JoinControl {
public:
    void Stop() { stop_.store(true, std::memory_order_relaxed); }
    bool StopAsked() const { return stop_.load(std::memory_order_relaxed); }
    // Thousandths of the work done.
    void Report(int permille) { permille_.store(permille, std::memory_order_relaxed); }
    int Permille() const { return permille_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> permille_{0};
};

// Joins the pieces already read at one scale; returns them incomplete once a stop is asked.
using JoinWork = std::function<JoinedPieces(JoinControl&)>;

// What a post-processor's drawing was read from, for the dialogs that take it at another
// size or find its file changed (PostProcessor::Source). The thread of the conversion.
class DrawingSource {
public:
    virtual ~DrawingSource() = default;
    // The scale (mm a drawing unit) the contours were joined at.
    virtual double JoinedAtScale() const = 0;
    // The work that joins the pieces already read at `scale`: empty when nothing is to be
    // joined (the contours are joined at it, it is no scale, or the drawing is cut as
    // drawn).
    virtual JoinWork JoinWorkAt(double scale) const = 0;
    // The contours joined at `scale` are the post-processor's now.
    virtual void JoinedAt(double scale) = 0;

    // The file under the drawing's name: still the one read (Same), another one or written
    // since (Changed), or none (Gone).
    enum class OnDisk { Same, Changed, Gone };
    virtual OnDisk DrawingOnDisk() const = 0;
    // Reads the drawing anew from its file into the post-processor (its layers, contours,
    // points and unit; the output settings and the layers' values are to be given again).
    // False, with the reason in `why` and the drawing as read before, when it cannot be
    // read or converted; DrawingOnDisk then answers Same until the file changes again.
    virtual bool ReadAgain(std::string& why) = 0;
};

// An edit of an old contour that the new contours cannot keep.
struct LostEdit {
    int layer = 0;
    int segment = 0;   // the old contour's index
    std::string what;  // what the edit was (English, the catalog's key)
};

// The new contours with the edits they keep, and the edits they lose.
struct CarriedJoin {
    JoinedPieces joined;
    std::vector<LostEdit> lost;
};

// The edits of `pp`'s contours carried over to `joined` (of the same drawing, for the
// same layers).
CarriedJoin CarryEdits(const PostProcessor& pp, JoinedPieces joined);
// The lost edits for the operator, one a line (the first ten named), each with its layer's
// name and the old contour's number as the segment editor showed it.
std::string LostEditsText(const PostProcessor& pp, const std::vector<LostEdit>& lost);
// The new contours into the post-processor (its layers' segments, the tolerance), and the
// source told.
void TakeJoin(PostProcessor& pp, CarriedJoin&& carried);

// A JoinWork on a thread of its own, started at once. The thread that makes it asks Done
// and Permille, may Stop it and Takes the result; the destructor stops the work and waits.
class JoinThread {
public:
    explicit JoinThread(JoinWork work);
    ~JoinThread();
    JoinThread(const JoinThread&) = delete;
    JoinThread& operator=(const JoinThread&) = delete;

    bool Done() const { return done_.load(std::memory_order_acquire); }
    int Permille() const { return control_.Permille(); }
    void Stop() { control_.Stop(); }
    // The result, once the work has ended (waits for it).
    JoinedPieces Take();

private:
    JoinControl control_;
    JoinedPieces result_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};
