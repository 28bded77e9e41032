#pragma once

// The preview of a program: the 3D view's side as the interpreter's target. The
// interpreter runs the whole program into it; it turns every line and arc into pieces of
// the kinds below, draws them through a PathPen into one path list per tool section
// (so the paths of one tool can be shown, hidden and drawn in that tool's material), and
// collects what the rest of the program asks of a preview: the extents of the cutting
// path, a box over the nine axes of the path, the estimated machining time in seconds
// and, for every program line, where its motion starts.
//
// Two filters keep very large programs manageable: moves no longer than a resolution
// (adapted to the file size) are dropped, and the line filter limits the number of
// drawn lines ("PreviewMaxLines", cut at the end, out of the middle or interleaved).
// Dropped pieces count nowhere; filtered pieces still count in the time and extents.
//
// Coordinates: the interpreter hands over program coordinates; the builder converts them
// with the transformation of its machine-state view and draws in machine coordinates,
// handing the pen GL points (X, Z, -Y).
//
// The 3D view owns one and feeds it through a PreviewFeed; the tests drive it directly.
// One thread at a time, nothing is locked: the GUI thread (the preview rebuild runs the
// interpreter there), or during a build on two threads the feed's worker, which runs it
// detached (see Detach) until the feed settles. Streaming: a piece costs no heap allocation but the growth of the line-start
// table, which is reserved from the line count.

#include "core/Coordinates.h"
#include "machine/FrontEnd.h"
#include "machine/PathGeometry.h"
#include "view3d/AxisBox.h"
#include "view3d/DrumWrap.h"
#include "view3d/LineStarts.h"
#include "view3d/PathPen.h"
#include "view3d/ViewToolList.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The kind of a piece of path.
enum PathKind : int {
    PathCut = 0,        // feed moves of milling and other machines, the homing move: lit
    PathRapid = 1,      // rapid moves: dotted red
    PathEngrave = 2,    // feed moves of laser and voice-coil engravers: unlit, S-bright green
    PathProgrammed = 3, // the uncompensated contour under radius compensation: dotted grey
    PathFoam = 4,       // straight feed moves of foam cutters: both ends of the wire
};

// One list of the preview path: one per tool section of the program.
struct ListRecord {
    unsigned id = 0;     // the pen's list, 0 when none could be made
    int tool = 0;        // tool number of the section
    int material = 1;    // material the list is drawn with (1-based)
    bool visible = true; // drawn; ShowToolPaths switches it per tool
};

class ToolPathBuilder : public FrontEnd {
public:
    // "PreviewCutMode" values.
    static constexpr int CutAtEnd = 0;
    static constexpr int CutOutMiddle = 1;
    static constexpr int CutInterleaved = 2;
    // Resolution of a file that cannot be opened, millimetres.
    static constexpr double UnreadableFileResolution = 0.03;
    // Arcs are cut into pieces of this many degrees (2.5 below the small radius, 1 above
    // the large one).
    static constexpr double ArcStepDegrees = 5.0;
    static constexpr double SmallArcRadius = 0.1;
    static constexpr double LargeArcRadius = 100.0;
    // A move of the drum axis is drawn in pieces of at most this many degrees.
    static constexpr double DrumStepDegrees = 5.0;
    // Rapid moves are timed at this many times the fastest axis speed (limited per axis).
    static constexpr double RapidSpeedFactor = 3.0;

    // Colours.
    static constexpr GlColour HighlightColour{0.913f, 0.305f, 0.055f};
    static constexpr GlColour RapidColour{1.0f, 0.0f, 0.0f};
    static constexpr GlColour ProgrammedColour{0.5f, 0.5f, 0.5f};
    static constexpr GlColour EngraverColour{0.0f, 1.0f, 0.0f};
    static constexpr int RapidStipple = 4;
    static constexpr int ProgrammedStipple = 2;

    // The pen is not owned; it must outlive the builder's builds.
    explicit ToolPathBuilder(PathPen& pen) : pen_(&pen) {}

    // ---- FrontEnd -----------------------------------------------------------------------
    // Begins a build: clears nothing of the view but its own state and lists (the view
    // deletes the old lists with ClearPathLists first), opens the first list for the
    // current tool and starts at the active machine's position.
    void StartProgram(const std::string& fileName) override;
    // Closes the open list; the current tool goes back to the one of the start.
    void EndProgram() override;
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) override;
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                bool clockwise) override;
    // G74 draws the homing move; S sets the engraving brightness; T changes the tool
    // section. Every word is then applied to the machine-state view.
    void AddCmd(const CommandWord& word) override;
    // The words that change the path (DrawsWord: G74, S, T) and what AddCmd does with
    // them, without the machine-state view.
    static bool DrawsWord(const CommandWord& word);
    void ApplyWord(const CommandWord& word);
    // While set, the pieces that follow are drawn in the highlight colour (a line that
    // exceeds a soft limit or crosses the keep-out area).
    void SetViewFlag(bool flag) override { viewFlag_ = flag; }
    void BeginRadiusComp() override { programmedPos_ = lastProgramPos_; }
    void AddProgrammedLine(const AxisVector& target) override;
    void AddProgrammedArc(const AxisVector& target, const Point3D& centre, int normalAxis, bool clockwise) override;
    // The program line whose calls follow.
    void SetLine(std::int32_t line) override { cursorLine_ = line; }
    // The end of the last built move, machine coordinates.
    AxisVector GetPosition() override { return lastMachinePos_; }

    // ---- The preview's settings and results ---------------------------------------------
    // The current tool becomes `tool` (entry 0 when it is not listed); during a build a
    // new tool section closes the open list and opens the next.
    void ToolChange(int tool);
    // With "Auto_Opt" set, the resolution ("Opt_Dist") follows the file's size; a file
    // that cannot be opened gives UnreadableFileResolution.
    void AdaptResolutionToFileSize(const std::string& path);
    // The resolution of a file of `bytes` bytes, millimetres.
    static double ResolutionForFileSize(std::uintmax_t bytes);
    // The number of program lines, for the line filter.
    void SetLineCount(int lines);
    // From now on the moves of this tool are previewed with Z taken from A.
    void MarkTool(int tool);
    // Corners of the cutting path, machine X, Y, Z; min above max while there is none.
    void GetExtents(Point3D& min, Point3D& max) const;
    // The estimated machining time of the built path, seconds.
    double GetTotalTime() const { return totalTime_; }

    // ---- The view's lists ---------------------------------------------------------------
    // Deletes every list through the pen and empties the records.
    void ClearPathLists();
    // Shows or hides the lists of a tool; true when one belongs to it.
    bool ShowToolPaths(int tool, bool visible);
    const std::vector<ListRecord>& GetPathLists() const { return pathLists_; }
    // A build runs: a path list is open.
    bool IsBuilding() const { return building_; }
    // A build has been started once.
    bool IsProgramStarted() const { return programStarted_; }
    // The box over the nine axes of the non-rapid line ends of the last build.
    const AxisBox& GetPathBox() const { return pathBox_; }
    const LineStarts& GetLineStarts() const { return lineStarts_; }
    std::int32_t GetCursorLine() const { return cursorLine_; }
    const GlColour& GetEngraverColour() const { return engraverColour_; }
    bool IsViewFlagSet() const { return viewFlag_; }
    bool IsMarkActive() const { return markActive_; }
    int GetMarkedTool() const { return markedTool_; }

    // ---- Fed from another thread (PreviewFeed) -----------------------------------------
    // Detached, the builder leaves its machine-state view alone (the feeder keeps the
    // view's position and modal state as the interpreter runs) and converts positions
    // through the node given with SetConversion instead of the view's current one.
    // Attaching again goes back to the view.
    void Detach(bool detached);
    bool IsDetached() const { return detached_; }
    // The conversion of the moves that follow while detached (null: program coordinates
    // are machine ones). Not owned; it must stay unchanged while moves use it.
    void SetConversion(const Transformation* conversion) { conversion_ = conversion; }
    // The moves of the current tool section are shown with Z taken from A.
    bool IsSubstitutingZ() const { return substituteZ_; }

    // The tool list and the drum wrap, shared with the view's tool and live path.
    ViewToolList& Tools() { return tools_; }
    const ViewToolList& Tools() const { return tools_; }
    DrumWrap& Drum() { return drum_; }
    // Sets the drum wrap up at the active machine's position.
    void InitDrum();

    // A straight piece in machine coordinates, drawn into the open list, timed and
    // measured; nothing while no list is open.
    void DrawLine(AxisVector from, AxisVector to, int kind);
    // An arc in program coordinates; true when it is dropped as short. Otherwise the end
    // in machine coordinates goes to `machineEnd` when that is given.
    bool DrawArc(const AxisVector& start, const Point3D& centre, const AxisVector& end, int plane, bool clockwise,
                 int kind, AxisVector* machineEnd = nullptr);

private:
    // The node positions convert through: the view's current one, or the one set while
    // detached; null when there is none.
    const Transformation* Conversion() const;
    AxisVector ToMachine(const AxisVector& program) const;
    AxisVector ToProgram(const AxisVector& machine) const;
    // The resolution filter.
    bool IsShortMove(const AxisVector& from, const AxisVector& to) const;
    bool IsShortArc(double length) const;
    // The line filter, asked once per piece that would be drawn.
    bool SkipLine();
    double MoveTime(const AxisVector& from, const AxisVector& to, int kind) const;
    double ArcTime(double length, int kind) const;
    void ResetExtents();
    void UpdateExtents(const AxisVector& from, const AxisVector& to, int kind);
    // The extents of an arc that the line filter skips: its exact box, walked with the
    // radius, angles and sweep of `arc`.
    void UpdateArcExtents(const Point3D& start, const Point3D& centre, const Point3D& end, int plane, bool clockwise,
                          const ArcTangents& arc);
    // The normal of a lit piece from a to b (GL axes).
    GlPoint LineNormal(const Point3D& a, const Point3D& b);
    // Ends a run of highlighted cut or foam pieces.
    void PopHighlight();
    // Starts (or continues) a run of highlighted cut or foam pieces.
    void PushHighlight();
    // A new list record for tool entry `index`.
    ListRecord MakeRecord(int index);
    // Draws the homing move of the axes in `mask` from the last position.
    void DrawHomingMove(std::int32_t mask);
    void ResetLineStarts(const AxisVector& position);
    void RecordLineStart(const AxisVector& position);
    // What the walk over an arc's inner points takes: the start (program coordinates),
    // the centre, n pieces, the first point relative to the centre and the turn from one
    // point to the next, the rise per piece along the normal, the transformation (none:
    // program coordinates are machine ones), the drum's angle and whether the points
    // count in the extents.
    struct ArcWalk {
        Point3D start;
        const Point3D& centre;
        int n;
        double x;
        double y;
        double turnCos;
        double turnSin;
        double dh;
        const Transformation* transformation;
        double turn;
        bool measured;
    };
    // Writes the points 1 .. n - 1 of an arc into arcPoints_ (and, on the drum, their
    // unturned places into arcUnturned_) and extends the extents by them; `Plane` is the
    // axis normal to the arc's plane.
    template <int Plane>
    void WalkArc(const ArcWalk& walk);
    // The kind of a feed move on this machine.
    static int FeedKind(bool arc);

    PathPen* pen_;
    // The axis speeds and the rapid speed of the time estimate, taken when a build starts.
    AxisLimits axisLimits_;
    double rapidFeed_ = 0.0;
    ViewToolList tools_;
    DrumWrap drum_;
    double totalTime_ = 0.0;
    double feedRate_ = 0.0;
    Point3D extentMin_;
    Point3D extentMax_;
    int lineCount_ = 0;
    int lineCountHalf_ = 0;
    AxisVector programmedPos_;
    int markedTool_ = 0;
    bool markActive_ = false;
    bool substituteZ_ = false;
    std::vector<ListRecord> pathLists_;
    int currentList_ = -1;
    bool listOpen_ = false; // the record at currentList_ has a list, opened for compiling
    AxisVector lastMachinePos_;
    AxisVector lastProgramPos_;
    AxisBox pathBox_;
    GlColour engraverColour_ = EngraverColour;
    bool viewFlag_ = false;
    bool highlightPushed_ = false;
    double lastNormalX_ = 1.0;
    double lastNormalY_ = 0.0;
    std::int32_t cursorLine_ = 0;
    LineStarts lineStarts_;
    // An arc's points, their GL vertices and normals, reused from arc to arc.
    std::vector<Point3D> arcPoints_;
    std::vector<Point3D> arcUnturned_;
    std::vector<GlPoint> arcVertices_;
    std::vector<GlPoint> arcNormals_;
    bool building_ = false;
    bool programStarted_ = false;
    bool detached_ = false;
    const Transformation* conversion_ = nullptr;
};
