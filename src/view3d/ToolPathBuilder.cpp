#include "view3d/ToolPathBuilder.h"

#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"
#include "machine/StateChange.h"
#include "machine/Transformation.h"
#include "view3d/GcgMaterial.h"
#include "view3d/GraficLog.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

namespace {

// The G word of the homing move.
constexpr int HomingG = 74;
// The extents' corners before the first piece: the largest single-precision value.
constexpr double NoExtent = 3.4028234663852886e38;
// Segment counts are taken as integer parts; a sweep that misses a whole step by
// rounding alone still gets it.
constexpr double SegmentRounding = 1e-9;
// The engraving colour's green part: S / "MaxS" scaled into 0.1..1.
constexpr float EngraverGreenScale = 0.9f;
constexpr float EngraverGreenBase = 0.1f;

// Resolutions by file size: up to `bytes` bytes, `resolution` millimetres.
struct ResolutionStep {
    std::uintmax_t bytes;
    double resolution;
};
constexpr ResolutionStep ResolutionTable[] = {
    {2'999'999, 0.01}, {29'999'999, 0.1}, {49'999'999, 0.2}, {79'999'999, 0.4}, {99'999'999, 0.8}, {199'999'999, 1.0},
};
constexpr double LargestFileResolution = 2.0;

// Home positions by "HomeSwitchMode".
constexpr int HomeSwitchNone = 0;
constexpr int HomeSwitchAtMin = 1;
constexpr int HomeSwitchAtMax = 2;

GlPoint Vertex(const Point3D& machine) { return ToGl(machine.x, machine.y, machine.z); }

// A point whose Y is already mirrored: GL (X, Z, mirrored Y).
GlPoint MirroredVertex(const AxisVector& p)
{
    return {static_cast<float>(p[0]), static_cast<float>(p[2]), static_cast<float>(p[1])};
}

// (b - a).Length() in one pass without the copies: the same differences and sums in the
// same order, so the same value (every move of a preview is measured).
double Distance(const AxisVector& a, const AxisVector& b)
{
    double sum = 0.0;
    for (int i = 0; i < NumAxes; ++i) {
        const double d = b[i] - a[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

bool SameXyz(const AxisVector& a, const AxisVector& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

int WholeSegments(double count) { return static_cast<int>(std::floor(count + SegmentRounding)); }

} // namespace

// ---- Conversions and filters ---------------------------------------------------------

const Transformation* ToolPathBuilder::Conversion() const
{
    if (detached_) return conversion_;
    const MachineState* state = GetMachineState();
    return state ? &state->GetCurrentTransformation() : nullptr;
}

void ToolPathBuilder::Detach(bool detached)
{
    detached_ = detached;
    conversion_ = nullptr;
}

AxisVector ToolPathBuilder::ToMachine(const AxisVector& program) const
{
    const Transformation* conversion = Conversion();
    return conversion ? conversion->ToMachine(program) : program;
}

AxisVector ToolPathBuilder::ToProgram(const AxisVector& machine) const
{
    const Transformation* conversion = Conversion();
    return conversion ? conversion->ToProgram(machine) : machine;
}

bool ToolPathBuilder::IsShortMove(const AxisVector& from, const AxisVector& to) const
{
    return TheGuiParameters.Opt_Flag && Distance(from, to) <= TheGuiParameters.Opt_Dist;
}

bool ToolPathBuilder::IsShortArc(double length) const
{
    return TheGuiParameters.Opt_Flag && length <= TheGuiParameters.Opt_Dist;
}

bool ToolPathBuilder::SkipLine()
{
    const int limit = TheGuiParameters.PreviewMaxLines;
    const int line = cursorLine_;
    switch (TheGuiParameters.PreviewCutMode) {
    case CutAtEnd:
        return line > limit;
    case CutOutMiddle:
        return line > limit / 2 && line < lineCount_ - limit / 2;
    case CutInterleaved:
        if (lineCount_ < limit) return false;
        lineCountHalf_ += limit;
        if (lineCountHalf_ < lineCount_) return true;
        lineCountHalf_ -= lineCount_;
        return false;
    default:
        return false;
    }
}

double ToolPathBuilder::MoveTime(const AxisVector& from, const AxisVector& to, int kind) const
{
    if (kind == PathProgrammed) return 0.0;
    AxisVector move;
    for (int i = 0; i < NumAxes; ++i) move[i] = to[i] - from[i];
    double feed = kind == PathRapid ? rapidFeed_ : feedRate_;
    axisLimits_.LimitFeedToAxes(move, feed);
    // A feed of 0 or less (none programmed, or an axis without a speed) gives no time.
    if (!(feed > 0.0)) return 0.0;
    return Distance(from, to) / feed;
}

double ToolPathBuilder::ArcTime(double length, int kind) const
{
    if (kind == PathRapid || kind == PathProgrammed || !(feedRate_ > 0.0)) return 0.0;
    return length / feedRate_;
}

void ToolPathBuilder::ResetExtents()
{
    extentMin_ = Point3D(NoExtent, NoExtent, NoExtent);
    extentMax_ = Point3D(-NoExtent, -NoExtent, -NoExtent);
}

void ToolPathBuilder::UpdateExtents(const AxisVector& from, const AxisVector& to, int kind)
{
    if (kind != PathCut && kind != PathEngrave) return;
    ExtendBoundingBox(Point3D::FromAxes(from), extentMin_, extentMax_);
    ExtendBoundingBox(Point3D::FromAxes(to), extentMin_, extentMax_);
}

void ToolPathBuilder::UpdateArcExtents(const Point3D& start, const Point3D& centre, const Point3D& end, int plane,
                                       bool clockwise, const ArcTangents& arc)
{
    Point3D min;
    Point3D max;
    GetArcBoundingBox(Conversion(), start, centre, end, clockwise, plane,
                      arc.radius, arc.startAngle, arc.endAngle, arc.sweep, min, max);
    ExtendBoundingBox(min, extentMin_, extentMax_);
    ExtendBoundingBox(max, extentMin_, extentMax_);
}

void ToolPathBuilder::GetExtents(Point3D& min, Point3D& max) const
{
    min = extentMin_;
    max = extentMax_;
}

double ToolPathBuilder::ResolutionForFileSize(std::uintmax_t bytes)
{
    for (const ResolutionStep& step : ResolutionTable)
        if (bytes <= step.bytes) return step.resolution;
    return LargestFileResolution;
}

void ToolPathBuilder::AdaptResolutionToFileSize(const std::string& path)
{
    if (!TheGuiParameters.Auto_Opt) return;
    // Only asked, never opened: opening a FIFO would wait for its writer.
    std::error_code error;
    const bool readable = std::filesystem::is_regular_file(path, error) && access(path.c_str(), R_OK) == 0;
    const std::uintmax_t size = readable ? std::filesystem::file_size(path, error) : 0;
    TheGuiParameters.Opt_Dist = readable && !error ? ResolutionForFileSize(size) : UnreadableFileResolution;
}

void ToolPathBuilder::SetLineCount(int lines)
{
    lineCount_ = lines;
    lineCountHalf_ = lines / 2;
}

void ToolPathBuilder::MarkTool(int tool)
{
    markedTool_ = tool;
    markActive_ = true;
}

// ---- Lists and tool sections ---------------------------------------------------------

ListRecord ToolPathBuilder::MakeRecord(int index)
{
    const ToolEntry& entry = tools_.At(index);
    ListRecord record;
    record.tool = entry.number;
    record.material = entry.material;
    record.visible = entry.visible;
    record.id = pen_->NewList();
    return record;
}

void ToolPathBuilder::ClearPathLists()
{
    for (ListRecord& record : pathLists_) {
        if (record.id != 0) pen_->DeleteList(record.id);
        record.visible = false;
    }
    pathLists_.clear();
    currentList_ = -1;
    listOpen_ = false;
}

bool ToolPathBuilder::ShowToolPaths(int tool, bool visible)
{
    bool found = false;
    for (ListRecord& record : pathLists_)
        if (record.tool == tool) {
            record.visible = visible;
            found = true;
        }
    return found;
}

void ToolPathBuilder::ToolChange(int tool)
{
    const int index = tools_.FindIndex(tool);
    tools_.current = index;
    if (index == tools_.listTool) return;
    tools_.listTool = index;
    if (currentList_ < 0 || !building_) return;
    substituteZ_ = markActive_ && tool == markedTool_;
    const ListRecord record = MakeRecord(index);
    if (record.id == 0) {
        LogMessage(LogUserError, "Grafic: Error to generate new List by ToolChange");
        return;
    }
    // Nothing pushed in one list is left for the next: each list is called on its own.
    PopHighlight();
    if (listOpen_) pen_->CloseList();
    pathLists_.push_back(record);
    ++currentList_;
    pen_->OpenList(record.id);
    listOpen_ = true;
}

void ToolPathBuilder::InitDrum()
{
    BackEnd* backEnd = ActiveBackEnd.load();
    drum_.Init(backEnd ? backEnd->GetCurrentPosition() : AxisVector());
}

// ---- The build -----------------------------------------------------------------------

void ToolPathBuilder::StartProgram(const std::string&)
{
    // A build that was never ended is ended first: its list is closed.
    if (building_) EndProgram();
    tools_.savedTool = tools_.current;
    InitDrum();
    axisLimits_ = AxisLimits::FromConfig();
    rapidFeed_ = RapidSpeedFactor * TheMachineConfig.MaxAxisVelocity;
    totalTime_ = 0.0;
    feedRate_ = TheGeneralConfig.DefaultFeed;
    ClearPathLists();
    viewFlag_ = false;
    highlightPushed_ = false;
    ResetExtents();

    const ListRecord record = MakeRecord(tools_.current);
    if (record.id == 0) ReportGraficFailure("Grafic: Error generating Mainobject", "Grafic: Error creating object");
    pathLists_.push_back(record);
    currentList_ = 0;
    building_ = true;
    programStarted_ = true;
    // A record without a list draws nothing of its section.
    listOpen_ = record.id != 0;
    if (listOpen_) pen_->OpenList(record.id);

    BackEnd* backEnd = ActiveBackEnd.load();
    lastMachinePos_ = backEnd ? backEnd->GetCurrentPosition() : AxisVector();
    lastProgramPos_ = ToProgram(lastMachinePos_);
    ResetLineStarts(lastMachinePos_);
    pathBox_.Reset();
}

void ToolPathBuilder::EndProgram()
{
    if (!building_) return;
    PopHighlight();
    if (listOpen_) pen_->CloseList();
    listOpen_ = false;
    tools_.current = tools_.savedTool;
    building_ = false;
}

int ToolPathBuilder::FeedKind(bool arc)
{
    switch (TheGeneralConfig.MachineType) {
    case MachineTypeLaser:
    case MachineTypeVoicecoil:
        return PathEngrave;
    case MachineTypeFoamCutter:
        // Foam cutters draw their arcs as cuts.
        return arc ? PathCut : PathFoam;
    default:
        return PathCut;
    }
}

void ToolPathBuilder::AddLine(const AxisVector& target, double feed, bool rapid, Condition*, bool)
{
    AxisVector t = target;
    if (substituteZ_) t[2] = target[3];
    if (!detached_)
        if (MachineState* state = GetMachineState()) state->SetPosition(t);
    feedRate_ = feed;
    const int kind = rapid ? PathRapid : FeedKind(false);
    AxisVector m = ToMachine(t);
    if (IsShortMove(lastMachinePos_, m)) return;
    AxisVector p = lastMachinePos_;
    AxisVector q = p;
    lastProgramPos_ = t;
    lastMachinePos_ = m;
    if (drum_.active) {
        // A turn of the drum is drawn in pieces of at most DrumStepDegrees.
        const int a = drum_.axis;
        q = drum_.Wrap(p);
        const int n = static_cast<int>(std::fabs(m[a] - drum_.angle) / DrumStepDegrees);
        if (n >= 1) {
            const double step = (m[a] - drum_.angle) / n;
            const double dx = (m[0] - p[0]) / n;
            const double dy = (m[1] - p[1]) / n;
            const double dz = (m[2] - p[2]) / n;
            for (int i = 0; i < n; ++i) {
                p[0] += dx;
                p[1] += dy;
                p[2] += dz;
                p[a] += step;
                const AxisVector r = drum_.Wrap(p);
                DrawLine(q, r, kind);
                q = r;
            }
        }
        m = drum_.Wrap(m);
    }
    RecordLineStart(q);
    DrawLine(q, m, kind);
    if (kind != PathRapid) pathBox_.Extend(lastMachinePos_);
}

void ToolPathBuilder::AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                             bool clockwise)
{
    feedRate_ = feed;
    const AxisVector start = lastMachinePos_;
    AxisVector end;
    if (DrawArc(lastProgramPos_, centre, target, normalAxis, clockwise, FeedKind(true), &end)) return;
    lastProgramPos_ = target;
    // Where the arc's line starts, as for straight moves (machine coordinates).
    RecordLineStart(start);
    lastMachinePos_ = end;
}

void ToolPathBuilder::AddProgrammedLine(const AxisVector& target)
{
    if (IsShortMove(programmedPos_, target)) return;
    DrawLine(ToMachine(programmedPos_), ToMachine(target), PathProgrammed);
    programmedPos_ = target;
}

void ToolPathBuilder::AddProgrammedArc(const AxisVector& target, const Point3D& centre, int normalAxis,
                                       bool clockwise)
{
    if (DrawArc(programmedPos_, centre, target, normalAxis, clockwise, PathProgrammed)) return;
    programmedPos_ = target;
}

bool ToolPathBuilder::DrawsWord(const CommandWord& word)
{
    // The letter is read alone and the number only for a G word: the caller has just
    // written the word field by field, and one load spanning several of those stores
    // (as the compiler makes of a test of both at once) waits until they reach the
    // cache, which costs more than the whole test once per word.
    switch (word.code) {
    case 'S':
    case 'T':
        return true;
    case 'G':
        return word.number == HomingG;
    default:
        return false;
    }
}

void ToolPathBuilder::ApplyWord(const CommandWord& word)
{
    switch (word.code) {
    case 'G':
        if (word.number == HomingG) DrawHomingMove(static_cast<std::int32_t>(word.argument));
        break;
    case 'S': {
        const double maxS = TheGeneralConfig.MaxS;
        if (maxS > 0.0)
            engraverColour_[1] =
                static_cast<float>(word.argument / maxS * EngraverGreenScale + EngraverGreenBase);
        break;
    }
    case 'T':
        ToolChange(static_cast<int>(word.argument));
        break;
    default:
        break;
    }
}

void ToolPathBuilder::AddCmd(const CommandWord& word)
{
    if (DrawsWord(word)) ApplyWord(word);
    // The preview's copy of the machine state follows the program.
    if (detached_) return;
    if (MachineState* state = GetMachineState()) ExecuteStateChange(*state, word);
}

void ToolPathBuilder::DrawHomingMove(std::int32_t mask)
{
    AxisVector p = lastMachinePos_;
    for (int axis = 0; axis < NumAxes; ++axis) {
        if (!TheAxisAssignment.HasAxis(axis) || (mask & (std::int32_t{1} << axis)) == 0) continue;
        const AxisParams& params = TheMachineConfig.Axes[static_cast<size_t>(axis)];
        switch (static_cast<int>(params.HomeSwitchMode)) {
        case HomeSwitchNone: break;
        case HomeSwitchAtMin: p[axis] = params.MinPosition; break;
        case HomeSwitchAtMax: p[axis] = params.MaxPosition; break;
        default: p[axis] = params.HomePosition; break;
        }
    }
    DrawLine(lastMachinePos_, p, PathCut);
}

// ---- Drawing -------------------------------------------------------------------------

void ToolPathBuilder::PushHighlight()
{
    if (highlightPushed_) return;
    highlightPushed_ = true;
    pen_->PushUnlit(HighlightColour, 0);
}

void ToolPathBuilder::PopHighlight()
{
    if (!highlightPushed_) return;
    highlightPushed_ = false;
    pen_->Pop();
}

GlPoint ToolPathBuilder::LineNormal(const Point3D& a, const Point3D& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dz = b.z - a.z;
    const double h = std::sqrt(dx * dx + dy * dy);
    // A vertical piece takes the horizontal direction of the last one that was not.
    if (h == 0.0) return {static_cast<float>(lastNormalX_), 0.0f, static_cast<float>(lastNormalY_)};
    lastNormalX_ = dx;
    lastNormalY_ = dy;
    const double slope = dz / h;
    return {static_cast<float>(dx * slope), static_cast<float>(h), static_cast<float>(dy * slope)};
}

void ToolPathBuilder::DrawLine(AxisVector from, AxisVector to, int kind)
{
    try {
        if (!listOpen_) return;
        // A move of other axes only is neither drawn nor timed.
        if (SameXyz(from, to)) return;
        totalTime_ += MoveTime(from, to, kind);
        UpdateExtents(from, to, kind);
        from[1] = -from[1];
        to[1] = -to[1];
        if (SkipLine()) return;
        const GlColour* unlit = nullptr;
        int stipple = 0;
        switch (kind) {
        case PathCut: {
            if (viewFlag_) {
                PushHighlight();
                pen_->Line(MirroredVertex(from), MirroredVertex(to), nullptr);
                return;
            }
            PopHighlight();
            const GlPoint normal = LineNormal(Point3D::FromAxes(from), Point3D::FromAxes(to));
            pen_->Line(MirroredVertex(from), MirroredVertex(to), &normal);
            return;
        }
        case PathRapid:
            unlit = viewFlag_ ? &HighlightColour : &RapidColour;
            stipple = RapidStipple;
            break;
        case PathEngrave:
            unlit = viewFlag_ ? &HighlightColour : &engraverColour_;
            break;
        case PathProgrammed:
            unlit = viewFlag_ ? &HighlightColour : &ProgrammedColour;
            stipple = ProgrammedStipple;
            break;
        case PathFoam: {
            if (viewFlag_)
                PushHighlight();
            else
                PopHighlight();
            // The XY end of the wire in the plane GL y = 0, the UV end at the wire's length
            // (V mirrored as Y is); without U and V axes only the first end is known.
            pen_->Line({static_cast<float>(from[0]), 0.0f, static_cast<float>(from[1])},
                       {static_cast<float>(to[0]), 0.0f, static_cast<float>(to[1])}, nullptr);
            const int u = tools_.uSlot;
            const int v = tools_.vSlot;
            if (u < 0 || v < 0) return;
            const float w = static_cast<float>(TheGeneralConfig.FoamWireLen);
            pen_->Line({static_cast<float>(from[u]), w, static_cast<float>(-from[v])},
                       {static_cast<float>(to[u]), w, static_cast<float>(-to[v])}, nullptr);
            return;
        }
        default:
            return;
        }
        pen_->PushUnlit(*unlit, stipple);
        pen_->Line(MirroredVertex(from), MirroredVertex(to), nullptr);
        pen_->Pop();
    } catch (const std::exception&) {
        ReportGraficFailure("Grafic: Error in Addline.", "Grafic: out of memory");
    }
}

bool ToolPathBuilder::DrawArc(const AxisVector& start, const Point3D& centre, const AxisVector& end, int plane,
                              bool clockwise, int kind, AxisVector* machineEnd)
{
    try {
        const int i1 = (plane + 1) % 3;
        const int i2 = (plane + 2) % 3;
        double a0 = 0.0;
        double r = 0.0;
        XYToPolar(start[i1] - centre[i1], start[i2] - centre[i2], a0, r);
        if (!detached_)
            if (MachineState* state = GetMachineState()) state->SetPosition(end);
        // The radius at the end is the arc's radius.
        double a1 = 0.0;
        XYToPolar(end[i1] - centre[i1], end[i2] - centre[i2], a1, r);
        const double h = end[plane] - start[plane];
        // The exact box of a skipped arc walks it with the angles and sweep that the arc's
        // tangents give (GetArcTangents).
        ArcTangents box;
        box.radius = r;
        box.startAngle = a0;
        box.endAngle = a1;
        SetArcSweep(box, clockwise);
        // Equal angles make a full circle.
        if (clockwise) {
            if (a1 >= a0) a1 -= 360.0;
        } else if (a0 >= a1) {
            a0 -= 360.0;
        }
        const double sweep = std::fabs(a1 - a0);
        const double inPlane = sweep * r * DegToRad;
        const double length = std::sqrt(inPlane * inPlane + h * h);
        if (IsShortArc(length)) return true;
        AxisVector last = ToMachine(end);
        if (machineEnd) *machineEnd = last;
        // Without an open list nothing is drawn, timed or measured, as with lines.
        if (!listOpen_) return false;
        totalTime_ += ArcTime(length, kind);
        // A skipped arc still counts in the extents: by its exact box, or, wrapped around
        // the drum at an angle, by walking its points as they would be drawn.
        const bool skip = SkipLine();
        if (skip && kind != PathCut && kind != PathEngrave) return false;
        const auto skippedBox = [&] {
            UpdateArcExtents(Point3D::FromAxes(start), centre, Point3D::FromAxes(end), plane, clockwise, box);
            return false;
        };
        if (skip && !drum_.active) return skippedBox();
        const AxisVector first = ToMachine(start);
        if (skip && first[drum_.axis] == 0.0 && last[drum_.axis] == 0.0) return skippedBox();

        int n = 0;
        if (r < SmallArcRadius)
            n = WholeSegments(2.0 * sweep / ArcStepDegrees);
        else if (r > LargeArcRadius)
            n = WholeSegments(sweep);
        else
            n = WholeSegments(sweep / ArcStepDegrees);
        const double dh = n > 0 ? h / n : 0.0;
        const double da = n > 0 ? (a1 - a0) / n : 0.0;

        bool pushed = false;
        if (!skip) {
            switch (kind) {
            case PathRapid:
                pen_->PushUnlit(viewFlag_ ? HighlightColour : RapidColour, RapidStipple);
                pushed = true;
                break;
            case PathEngrave:
                pen_->PushUnlit(viewFlag_ ? HighlightColour : engraverColour_, 0);
                pushed = true;
                break;
            case PathProgrammed:
                pen_->PushUnlit(viewFlag_ ? HighlightColour : ProgrammedColour, ProgrammedStipple);
                pushed = true;
                break;
            default:
                // A cut arc is lit, unless it is highlighted; a run of highlighted cut
                // lines ends before it.
                if (!viewFlag_) PopHighlight();
                pushed = viewFlag_;
                if (pushed) pen_->PushUnlit(HighlightColour, 0);
                break;
            }
        }

        // The points between move X, Y and Z only: they are converted as points, with the
        // transformation and the drum's turn (at the start's rotary angle) of the start.
        const Transformation* transformation = Conversion();
        const double turn = drum_.active ? first[drum_.axis] : 0.0;
        Point3D p = Point3D::FromAxes(start);
        // The n + 1 points as drawn; the normal of the piece to point i is taken from the
        // drawn point before it and point i before the drum's turn.
        arcPoints_.resize(static_cast<size_t>(n) + 1);
        if (drum_.active) arcUnturned_.resize(static_cast<size_t>(n) + 1);
        arcPoints_[0] = Point3D::FromAxes(drum_.active ? drum_.Wrap(first) : first);
        const bool measured = kind == PathCut || kind == PathEngrave;
        if (measured) ExtendBoundingBox(arcPoints_[0], extentMin_, extentMax_);
        // n pieces: the points between, then the end itself (the last step would land on
        // it again).
        // The points turn by da from one to the next: the turn's cosine and sine once, then
        // one rotation per point.
        double x = 0.0;
        double y = 0.0;
        PolarToXY(a0, r, x, y);
        double turnCos = 1.0;
        double turnSin = 0.0;
        if (n > 1) PolarToXY(da, 1.0, turnCos, turnSin);
        const ArcWalk walk{p, centre, n, x, y, turnCos, turnSin, dh, transformation, turn, measured};
        switch (plane) {
        case 0: WalkArc<0>(walk); break;
        case 1: WalkArc<1>(walk); break;
        default: WalkArc<2>(walk); break;
        }
        if (drum_.active) last = drum_.Wrap(last);
        arcPoints_[static_cast<size_t>(n)] = Point3D::FromAxes(last);
        if (measured) ExtendBoundingBox(arcPoints_.back(), extentMin_, extentMax_);
        if (!skip) {
            // The normals in a loop of their own: the pieces do not wait on each other.
            const size_t inner = n > 1 ? static_cast<size_t>(n) - 1 : 0;
            const std::vector<Point3D>& unturned = drum_.active ? arcUnturned_ : arcPoints_;
            arcNormals_.resize(inner);
            for (size_t i = 1; i <= inner; ++i) arcNormals_[i - 1] = LineNormal(arcPoints_[i - 1], unturned[i]);
            arcVertices_.resize(arcPoints_.size());
            for (size_t i = 0; i < arcPoints_.size(); ++i) arcVertices_[i] = Vertex(arcPoints_[i]);
            pen_->BeginStrip();
            pen_->StripVertex(arcVertices_.front(), nullptr);
            pen_->StripVertices(arcVertices_.data() + 1, arcNormals_.data(), inner);
            pen_->StripVertex(arcVertices_.back(), nullptr);
            pen_->EndStrip();
        }
        if (pushed) pen_->Pop();
        return false;
    } catch (const std::exception&) {
        ReportGraficFailure("Grafic: Error in AddArc()", "Grafic: out of memory");
        return false;
    }
}

template <int Plane>
void ToolPathBuilder::WalkArc(const ArcWalk& walk)
{
    // The plane's axes are known here, so the point stays in registers: a point written
    // through an index chosen at run time went through memory, and reading it back whole
    // stalled on every point.
    constexpr int I1 = (Plane + 1) % 3;
    constexpr int I2 = (Plane + 2) % 3;
    Point3D p = walk.start;
    const double c1 = walk.centre[I1];
    const double c2 = walk.centre[I2];
    double x = walk.x;
    double y = walk.y;
    Point3D lo = extentMin_;
    Point3D hi = extentMax_;
    Point3D* const points = arcPoints_.data();
    Point3D* const unturned = drum_.active ? arcUnturned_.data() : nullptr;
    for (int i = 1; i < walk.n; ++i) {
        const double turned = x * walk.turnCos - y * walk.turnSin;
        y = x * walk.turnSin + y * walk.turnCos;
        x = turned;
        p[I1] = c1 + x;
        p[I2] = c2 + y;
        p[Plane] += walk.dh;
        Point3D q = walk.transformation ? walk.transformation->ToMachine(p) : p;
        if (unturned) {
            unturned[i] = q;
            q = drum_.Turn(q, walk.turn);
        }
        if (walk.measured) ExtendBoundingBox(q, lo, hi);
        points[i] = q;
    }
    extentMin_ = lo;
    extentMax_ = hi;
}

// ---- Line starts ---------------------------------------------------------------------

void ToolPathBuilder::ResetLineStarts(const AxisVector& position)
{
    cursorLine_ = 0;
    lineStarts_.Clear();
    // One entry per program line: reserved once, so the build does not grow it piecemeal.
    if (lineCount_ > 0) lineStarts_.Reserve(static_cast<size_t>(lineCount_) + 1);
    lineStarts_.Push(Point3D::FromAxes(position), true);
}

void ToolPathBuilder::RecordLineStart(const AxisVector& position)
{
    const std::int32_t line = cursorLine_;
    if (line <= 0) return;
    const size_t index = static_cast<size_t>(line);
    if (index < lineStarts_.size()) {
        // The first motion of a line wins.
        if (!lineStarts_.IsSet(index)) lineStarts_.Set(index, Point3D::FromAxes(position));
        return;
    }
    lineStarts_.FillTo(index);
    lineStarts_.Push(Point3D::FromAxes(position), true);
}
