#pragma once

// HPGL_Parser reads a plotter file (HP-GL, HP-GL/2 command names, in capitals or, where
// a command ends with its numbers, ';' or the line's end, perhaps after blanks, in small
// letters) into a list of pens and a list of strokes, runs of straight moves and arcs
// drawn with one pen, pen up or pen down, and keeps the plotter's scaling state (IN, IP,
// SC) that converts plotter units into millimetres: SC's user units are placed between the
// scaling points P1 and P2 of IP as the plotter places them. The data of an encoded
// polyline (PE) is skipped, not read. WriteProgram then turns the strokes into a DIN/ISO
// program: one tool per pen, pen-down strokes as cuts at the pen's depth, each reached by
// a rapid to its start at the safety height, arcs as G2/G3; the pen's travel with the pen
// up is no move of the machine.
//
// The parser is the base of the HPGL import filter (importhpgl, HPGL_ImportFilter.h),
// which fills the settings and, through the HPGL import dialog, the pen records between
// Parse and WriteProgram. The dialog reads and edits the public fields directly.
//
// Commands outside those the parser knows, and strokes the writer leaves out, are
// reported in the log (0x404), never thrown; drawing commands not converted, scalings left
// out, a rotation (RO) and a clip window (IW) are counted in leftOut for the operator. One
// object per import, GUI thread (or any one thread: it touches no shared state but the log
// and the general settings' circle mode).

#include "import/ImportReport.h"

#include <cstddef>
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ConvertedFile;
struct HpglLine;
struct HpglWords;

// One pen met in the file, with the tool and path values the import dialog gives it.
struct HPGL_Pen {
    bool active = true;        // strokes of this pen are written
    double penVelocity = 0.0;  // the pen list's "VS (mm/min)" column; the parser never sets it
    int number = 0;            // pen number
    double width = 0.0;        // mm: PW width times the width unit factor
    double feed = 0.0;         // mm/min XY feed (VS stores its velocity here unconverted)
    double spindleSpeed = 0.0; // 1/min
    int tool = 0;              // tool number
    double depth = 0.0;        // mm: cutting depth (Z)
    bool selected = false;     // chosen by SP (or the default pen)
    double zFeed = 0.0;        // mm/min plunge feed
};

// Memory of the parser's long lists (points, strokes). A block of 4 MB or more is mapped on
// its own at a 2 MB boundary and offered to the kernel for large pages, so the lists of a
// plot of millions of moves fault in a few dozen large pages, not tens of thousands of
// small ones; smaller blocks come from the heap. Allocation throws std::bad_alloc.
void* HpglAllocateList(std::size_t bytes);
void HpglFreeList(void* block, std::size_t bytes) noexcept;

// The allocator of those lists.
template <typename T>
struct HpglListAllocator {
    using value_type = T;
    HpglListAllocator() = default;
    template <typename U>
    HpglListAllocator(const HpglListAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(HpglAllocateList(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { HpglFreeList(block, n * sizeof(T)); }
    friend bool operator==(const HpglListAllocator&, const HpglListAllocator&) { return true; }
};

// Where an element of a stroke ends: the point a straight move goes to, or the end point of
// an arc (plotter units). A stroke's point is all the writer needs of a straight move; an
// arc's centre and angle are kept in the parser's arc list, so a plot of millions of short
// moves takes 16 bytes a move.
struct HPGL_Point {
    double x = 0.0;
    double y = 0.0;
};

// The rest of an arc element: which element of the point list it is (its end point), its
// centre, the angle it sweeps (degrees, absolute value) and its direction.
struct HPGL_Arc {
    std::size_t element = 0; // index in HPGL_Parser::points
    double x = 0.0;          // centre, plotter units
    double y = 0.0;
    double sweep = 0.0;
    bool clockwise = false;  // the angle given was negative
};

// One element read whole (HPGL_Parser::Element): a straight move (kind 0) to (x, y), or an
// arc (kind 1) about the centre (x, y) to (endX, endY), sweeping `sweep` degrees (absolute
// value), clockwise when the angle given was negative. Plotter units.
struct HPGL_Element {
    double x = 0.0;
    double y = 0.0;
    double sweep = 0.0;
    double endX = 0.0;
    double endY = 0.0;
    int kind = 0;
    bool clockwise = false;
};

// A run of elements drawn with one pen: `count` elements of the parser's point list from
// `first` on (HPGL_Parser::ElementsOf). One list for all strokes keeps a plot of millions
// of short strokes from costing an allocation each.
// What the import says of an HP-GL/2 plot of encoded polylines (PE), which it does not read
// (English, the catalog's key).
inline constexpr const char* EncodedPolylinesText =
    "It is an HP-GL/2 plot of encoded polylines (PE), which the import does not read.";

// How a plot's coordinates become the program's millimetres: x * `x` + `originX`, y * `y` +
// `originY`.
struct HpglOutputScale {
    double x = 0.0;
    double y = 0.0;
    double originX = 0.0;
    double originY = 0.0;
};

struct HPGL_Stroke {
    std::size_t first = 0;
    std::size_t count = 0;
    bool penUp = true;       // the pen state when the stroke began
    bool fromOrigin = false; // the pen began it at (0, 0), where IN (or the plot's start) put it
    int pen = 0;             // the pen number when the stroke began
};

// A box of plotter units; empty (its low corner above its high one) until a point is taken.
struct HpglBox {
    HPGL_Point low{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    HPGL_Point high{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    bool Empty() const { return !(low.x <= high.x && low.y <= high.y); }
    void Take(double x, double y)
    {
        low.x = std::min(low.x, x);
        low.y = std::min(low.y, y);
        high.x = std::max(high.x, x);
        high.y = std::max(high.y, y);
    }
};

class HPGL_Parser {
public:
    HPGL_Parser();
    virtual ~HPGL_Parser();
    HPGL_Parser(const HPGL_Parser&) = delete;
    HPGL_Parser& operator=(const HPGL_Parser&) = delete;

    // Reads the file at `path` into the pens and strokes. A file that cannot be read
    // leaves both lists empty and elementCount 0.
    void Parse(const std::string& path);
    // The same for the text of a plot already in memory.
    void ParseText(std::string_view text);

    // The index in `pens` of the first record of pen number n, or -1.
    int FindPen(int n) const;
    // Appends pen 0 (tool 1, selected) when there is no pen yet.
    void EnsureDefaultPen();
    // Element `index` of the point list, with its arc data when it is an arc.
    HPGL_Element Element(std::size_t index) const;
    // The elements of a stroke of `strokes`, read whole.
    std::vector<HPGL_Element> ElementsOf(const HPGL_Stroke& s) const;

    // The millimetres of the plot's coordinates: its plotter unit (0.025 mm; 0.0254 mm
    // unless `metric`), or SC's user units as the plotter places them, unless `corel`
    // leaves SC out.
    HpglOutputScale OutputScale(bool corel, bool metric) const;
    // A pen-down element of an active pen with a record: the program cuts something.
    bool HasCut() const;
    // Where the pen stood when the stroke began: where the element before it ended, or
    // (0, 0) where IN (or the plot's start) put it.
    HPGL_Point StrokeStart(const HPGL_Stroke& s) const;
    // What the program cuts: the pen-down strokes of the active pens with a record, each
    // from where its pen went down, arcs with the points where they cross an axis (plotter
    // units). The program's zero offsets and the import dialog's extents take this box.
    HpglBox CutBox() const;

    // Writes the program for the plot read from `path` to `path` + ".nc" (a complete file
    // replaces the old one, or the old one stays). False when the file could not be
    // written, or when the plot has no strokes (the file then holds the header and the
    // mode lines only). Reads the settings below and the pen records.
    [[nodiscard]] bool WriteProgram(const std::string& path);
    // The program WriteProgram writes, into `program`; the result as WriteProgram's but
    // for the file itself.
    [[nodiscard]] bool WriteProgramText(const std::string& path, std::string& program);

    std::vector<HPGL_Pen> pens;

    // Settings, filled by the import filter from its dialog.
    int offsetSelection = 0;   // 0 as in the file, 1 lower left corner, 2 middle of workpiece
    bool corelMode = false;    // SC user scaling is not applied
    bool constVelocity = false; // G64 instead of G61
    bool metricUnits = false;  // 0.025 mm per plotter unit, else 0.0254 mm
    bool ijAbsolute = false;   // arc centres absolute (set from the general settings by the writer)
    bool lineNumbers = false;  // N10, N20, ... in front of the lines
    double safeZ = 0.0;        // mm

    // Scaling points P1 and P2 of IP.
    double p1x = 0.0, p1y = 0.0, p2x = 0.0, p2y = 0.0;
    int scaleType = 0;                  // type of the last SC with four or more numbers
    double scaleX = 0.0, scaleY = 0.0;  // mm per plotter unit
    double scScaleX = 0.0, scScaleY = 0.0;   // mm per user unit of SC types 0 and 1 (1: the same in X and Y)
    double scFactorX = 0.0, scFactorY = 0.0; // mm per user unit of SC type 2
    bool userUnits = false;                  // SC's user units are in force (IN and SC alone end them)
    double scOriginX = 0.0, scOriginY = 0.0; // mm (at 0.025 mm a unit) where the user point (0, 0) lies
    std::string version = "V1.0";

    std::vector<double> args; // numbers of the command being executed
    bool penUp = true;
    bool newStroke = false;   // a stroke break is pending
    double wuFactor = 0.0;    // width unit factor of WU (1 = millimetres)
    int currentPen = 0;       // pen selected by SP
    double curX = 0.0, curY = 0.0;
    bool absolute = false;
    HPGL_Stroke stroke;       // the stroke being built
    int strokeElementCount = 0;
    std::vector<HPGL_Stroke, HpglListAllocator<HPGL_Stroke>> strokes;
    std::vector<HPGL_Point, HpglListAllocator<HPGL_Point>> points; // where the strokes' elements end, stroke after stroke
    std::vector<HPGL_Arc> arcs;     // the arcs among them, in the order of the points
    long elementCount = 0;    // elements made since Parse began
    long commandCount = 0;    // commands of HP-GL or HP-GL/2 read, executed or not
    long unknownCount = 0;    // two letters in a row that name no such command
    // Why the plot cannot be converted: values beyond what a machine reaches, arcs of
    // radius 0, each naming its command and place. Such elements are not made.
    ImportRefusals refusals;
    // The drawing commands read and not converted, each with how often it came, in the
    // order they first came.
    LeftOutCounts leftOut;

private:
    void Reset();
    void ReserveLists(std::size_t plotBytes);
    // Reads the commands of `text` and executes them. With `more`, the text is a piece of
    // the plot that goes on: a command that reaches its end is left for the next piece, and
    // the result is where it begins (otherwise the text's size).
    std::size_t Scan(std::string_view text, bool more);
    // The end of the plot.
    void Finish();
    // The plotter's state after IN (the pens stay).
    void Initialize();
    // `code` is the command's two letters, the first in the high byte.
    void Execute(unsigned code, std::string_view command);
    void AddPoints(std::span<const double> numbers, bool arc);
    // False, with the refusal kept, when a value lies beyond what a machine reaches.
    bool Reachable(std::initializer_list<double> values);
    // "<command> at (<x>, <y>)" of the command being executed.
    std::string Where() const;
    // Lifts or lowers the pen; a change breaks the stroke.
    void SetPen(bool up);
    // Before and after an element of the current stroke.
    void BeginElement();
    void EndElement();
    // A straight move to (x, y), after BeginElement (Push: without).
    void AddMove(double x, double y);
    void PushMove(double x, double y);
    // An arc from the current position about (cx, cy), `angle` degrees (negative:
    // clockwise), to `end` when given, else to where the angle ends; after BeginElement
    // (Push: without).
    void AddArc(double cx, double cy, double angle, const HPGL_Point* end);
    void PushArc(double cx, double cy, double angle, const HPGL_Point* end);
    // The arc from the current position through (ix, iy) to (ex, ey) (AT, RT).
    void ThreePointArc(double ix, double iy, double ex, double ey);
    // The circle of CI about the current position.
    void Circle(double radius);
    HPGL_Pen& PenRecord(int number);

    // The writer's words: each writes at `p` and returns the end of what it wrote.
    char* LinePrefix(HpglLine& line, char* p);
    char* FeedWord(char* p, double f, const HpglWords& words);
    char* XWord(char* p, double x, bool force);
    char* YWord(char* p, double y, bool force);
    // The arc's line after its line number.
    char* ArcBlock(char* p, const HPGL_Arc& arc, const HPGL_Point& end, double feed, const HpglWords& feedWords);
    // The arc to `end` is a straight move to the machine (its sagitta no more than half a
    // step, ArcSagitta), or, turning less than half a circle, its line as ArcBlock writes
    // it would be read as a whole circle (its end read as its start) or as nearly one
    // (EndsMayReadAsLoop, WrittenArcSweep): the writer writes a straight move to its end.
    bool ArcCutsAsLine(const HPGL_Arc& arc, const HPGL_Point& end) const;
    // A whole line of the words.
    void WordsLine(HpglLine& line, std::string_view words);
    void WordsLine(HpglLine& line, const HpglWords& words);

    // The writer's state.
    double lastFeed_ = 0.0;
    double spindleSpeed_ = 0.0;
    double lastX_ = 0.0, lastY_ = 0.0;
    int toolNumber_ = -1;
    int writerPen_ = 0;
    double strokeFeed_ = 0.0;
    double offsetX_ = 0.0, offsetY_ = 0.0;
    double outScaleX_ = 0.0, outScaleY_ = 0.0;   // mm per plotter unit in the program
    double outOriginX_ = 0.0, outOriginY_ = 0.0; // mm added in the program
    long long lineNumber_ = 0;
    bool atSafeZ_ = false;
    bool firstMove_ = true;
    ConvertedFile* file_ = nullptr; // where WriteProgram sends the finished pieces
    unsigned commandCode_ = 0;      // the command being executed, as Execute has it
};
