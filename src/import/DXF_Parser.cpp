#include "import/DXF_Parser.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "import/DxfImportDialogs.h"
#include "import/DxfImportLayers.h"
#include "import/DxfImportParams.h"

#include <dxflib/dl_dxf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <istream>
#include <sstream>
#include <memory>
#include <numbers>
#include <type_traits>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A layer whose name holds this after its first character is the raw material of a
// tangential-knife job.
constexpr std::string_view RawMaterialMark = "Rohmaterial";
// The line type of construction lines, which are not cut (case-sensitive).
constexpr std::string_view ConstructionLineType = "AXES";

// A whole DXF file ends with the group "0" / "EOF"; a file cut short (or no DXF at all)
// does not, and is not read: half a drawing is not converted. What may trail the marker
// is no drawing data: blank lines, end-of-file bytes (0x1A) and NULs of old programs, and
// the last line may lack its line end. `size` is the file's as fstat gave it.
bool EndsWithEof(int fd, off_t size)
{
    constexpr off_t TailBytes = 4096;
    if (size <= 0) return false;
    std::string tail(static_cast<std::size_t>(std::min(size, TailBytes)), '\0');
    const ssize_t got = ::pread(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size()));
    if (got < 0) return false;
    tail.resize(static_cast<std::size_t>(got));
    constexpr std::string_view Trailing(" \t\r\n\x1a\0", 6);
    // The last two lines that hold more than those bytes, those bytes stripped.
    std::string_view rest(tail);
    std::string_view last[2];
    for (std::string_view& line : last) {
        const std::size_t end = rest.find_last_not_of(Trailing);
        if (end == std::string_view::npos) return false;
        rest = rest.substr(0, end + 1);
        const std::size_t lineStart = rest.find_last_of('\n');
        line = rest.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1);
        line.remove_prefix(std::min(line.size(), line.find_first_not_of(Trailing)));
        if (lineStart == std::string_view::npos) {
            rest = std::string_view();
        } else {
            rest = rest.substr(0, lineStart);
        }
    }
    return last[0] == "EOF" && last[1] == "0";
}

// The entity kinds the reader library hands to a callback, and the objects that frame the
// others; what else stands among the entities or in a block is named when it ends.
bool DeliveredKind(std::string_view kind)
{
    static constexpr std::string_view Delivered[] = {
        "POINT", "LINE",   "XLINE",  "RAY",    "POLYLINE",  "LWPOLYLINE", "VERTEX", "SPLINE", "ARC",
        "ELLIPSE", "CIRCLE", "INSERT", "TEXT", "MTEXT", "ATTRIB",     "DIMENSION", "LEADER", "HATCH",
        "IMAGE", "TRACE",  "SOLID",  "3DFACE", "SEQEND", "BLOCK",     "ENDBLK",  "ENDSEC", "EOF"};
    return std::find(std::begin(Delivered), std::end(Delivered), kind) != std::end(Delivered);
}

// The blocks of the paper-space layouts: "*Paper_Space", "*Paper_Space0", ... in any case.
bool IsPaperSpaceBlock(std::string_view name)
{
    constexpr std::string_view Prefix = "*PAPER_SPACE";
    if (name.size() < Prefix.size()) return false;
    for (std::size_t i = 0; i < Prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != Prefix[i]) return false;
    return true;
}

// An entity of extrusion (0, 0, -1) as it lies in the drawing, mirrored in X (and Z). Seen
// from +Z an arc runs the other way: counter-clockwise from 180 minus its end angle to 180
// minus its start angle.
DL_ArcData Mirrored(const DL_ArcData& data)
{
    DL_ArcData arc = data;
    arc.cx = -data.cx;
    arc.cz = -data.cz;
    arc.angle1 = 180.0 - data.angle2;
    arc.angle2 = 180.0 - data.angle1;
    return arc;
}

DL_CircleData Mirrored(const DL_CircleData& data)
{
    DL_CircleData circle = data;
    circle.cx = -data.cx;
    circle.cz = -data.cz;
    return circle;
}

// The mirror of a turned and scaled block is the block mirrored in X (its X scale and the
// array's column step), turned the other way and placed at the mirrored point.
DL_InsertData Mirrored(const DL_InsertData& data)
{
    DL_InsertData insert = data;
    insert.ipx = -data.ipx;
    insert.ipz = -data.ipz;
    insert.angle = -data.angle;
    insert.sx = -(data.sx != 0.0 ? data.sx : 1.0);
    insert.sz = -(data.sz != 0.0 ? data.sz : 1.0);
    insert.colSp = -data.colSp;
    return insert;
}

// The kind of an entity as the operator is told it.
std::string KindName(const DXF_Parser::Entity& entity)
{
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, DL_PointData>) return "POINT";
            else if constexpr (std::is_same_v<T, DL_LineData>) return "LINE";
            else if constexpr (std::is_same_v<T, DL_ArcData>) return "ARC";
            else if constexpr (std::is_same_v<T, DL_CircleData>) return "CIRCLE";
            else if constexpr (std::is_same_v<T, DL_PolylineData>) return "POLYLINE";
            else if constexpr (std::is_same_v<T, DL_VertexData>) return "VERTEX";
            else if constexpr (std::is_same_v<T, DL_InsertData>) return "INSERT";
            else if constexpr (std::is_same_v<T, DXF_Parser::CurveEntity>) return e.spline ? "SPLINE" : "ELLIPSE";
            else return e.kind;
        },
        entity);
}

} // namespace

DXF_Parser::DXF_Parser(std::string path) : ImportFilter(path), path_(std::move(path)) { pp_.Source = this; }

DXF_Parser::~DXF_Parser() = default;

bool DXF_Parser::ReadFile(const std::string& path)
{
    // Opened once, and judged and read through that descriptor: whatever is put under the
    // name meanwhile, the file found whole is the file read. Only a regular file is read: a
    // folder reads as nothing, and a FIFO (opened without waiting for a writer) would wait
    // for one that never comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!EndsWithEof(fd, st.st_size)) {
        LogMessage(LogImportInfo, "DXF: %s does not end with EOF: not read", path.c_str());
        return false;
    }
    // The reader opens the file the descriptor holds, not the name.
    const std::string held = "/proc/self/fd/" + std::to_string(fd);
    if (!Read([&](DL_Dxf& reader) { return reader.in(held, this); })) return false;
    seen_.valid = true;
    seen_.device = st.st_dev;
    seen_.inode = st.st_ino;
    seen_.size = st.st_size;
    seen_.changedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

bool DXF_Parser::ReadStream(std::istream& stream)
{
    return Read([&](DL_Dxf& reader) { return reader.in(stream, this); });
}

bool DXF_Parser::Read(const std::function<bool(DL_Dxf&)>& run)
{
    // The unit a drawing that declares none is converted in: the stored settings'.
    DxfImportParams stored;
    stored.LoadConfig(GuiSettingsFile);
    unitAsSet_ = stored.ScaleValue > 0.0 && std::isfinite(stored.ScaleValue) ? stored.ScaleValue : 1.0;
    // Ends meet within the same length at the cut's size, whatever the unit (the header's
    // $INSUNITS, read first, sets it again).
    pp_.Tolerance = PostProcessor::JoinToleranceMm / CutUnitMm();
    try {
        auto reader = std::make_unique<DL_Dxf>();
        reader_ = reader.get();
        const bool read = run(*reader);
        reader_ = nullptr;
        if (!read) return false;
    } catch (const std::exception& e) {
        reader_ = nullptr;
        LogMessage(LogImportInfo, "DXF: read failed: %s", e.what());
        return false;
    }
    FinishRead();
    return true;
}

void DXF_Parser::FinishRead()
{
    FinishSpline();
    // Pieces that meet only once later ones have joined them are one contour too; a
    // SmartWOP drawing is cut as drawn.
    if (SmartWopDrawing())
        pp_.ClosePolyline();
    else
        pp_.JoinSegments();
    joinedAtUnit_ = CutUnitMm();
    LogMessage(LogImportDebug, "DXF: Import finished");
}

int DXF_Parser::Detect()
{
    detected_ = false;
    if (!ReadFile(path_) || pp_.IsEmpty()) return 0;
    detected_ = true;
    return 100;
}

bool DXF_Parser::Convert(wxWindow* parent)
{
    if (!detected_) return false;
    if (!refusals_.empty()) {
        TellOperator(LogImportInfo, "DXF: ", "DXF Import", refusals_.Text("The drawing cannot be converted:"));
        detected_ = false;
        return false;
    }
    // A drawing all of whose entities were left out has nothing to cut: a program of no
    // moves would pass for its conversion.
    if (!leftOut_.empty() && !HasSomethingToCut()) {
        TellOperator(LogImportInfo, "DXF: ", "DXF Import",
                     Translate("The drawing has nothing to cut: no program is written.") + "\n" + NoticeText());
        detected_ = false;
        return false;
    }
    // What the program will lack, and a unit not taken, said before the operator settles it.
    if (const std::string notice = NoticeText(); !notice.empty())
        TellOperator(LogImportInfo, "DXF: ", "DXF Import", notice);
    if (!RunDxfImportDialogs(parent, pp_, path_)) {
        detected_ = false;
        return false;
    }
    // The dialogs may take the drawing in another unit than it was joined in.
    JoinAtCutScale();
    if (!pp_.WriteNcFile(path_, false, 0)) {
        if (!pp_.UnwritableWord().empty())
            TellOperator(LogImportInfo, "DXF: ", "DXF Import",
                         Translate("The program is not written: it would hold") + " " + pp_.UnwritableWord() + ", " +
                             Translate("beyond what a machine reaches."));
        return false;
    }
    path_ += ".nc";
    return true;
}

bool DXF_Parser::HasSomethingToCut() const
{
    for (const PPLayer& layer : pp_.Layers) {
        if (!layer.Points.empty()) return true;
        for (const PPSegment& segment : layer.Segments)
            if (!segment.Elements.empty()) return true;
    }
    return false;
}

// --- The reader's callbacks ---

void DXF_Parser::addLayer(const DL_LayerData& data)
{
    pp_.PP_SmartWOP(PPLayerData(data.name, data.flags), getAttributes().getColor(), std::string_view());
    journal_->Close();
    // A frozen layer (flag 1) and one switched off (a negative colour) are not shown, and
    // what lies on them is not cut.
    if ((data.flags & 1) != 0 || data.off || getAttributes().getColor() < 0) hiddenLayers_.insert(data.name);
    // Switched on by the first such layer; a later layer never switches it off.
    if (data.name.find(RawMaterialMark, 1) != std::string::npos) pp_.SetRounding(true);
}

void DXF_Parser::addBlock(const DL_BlockData& data)
{
    FinishSpline();
    paperBlock_ = IsPaperSpaceBlock(data.name);
    pp_.AddBlock(data.name);
    journal_->Close();
    Block& block = blocks_[data.name];
    block = Block();
    block.baseX = data.bpx;
    block.baseY = data.bpy;
    block.baseZ = data.bpz;
    block_ = &block;
}

void DXF_Parser::endBlock()
{
    FinishSpline();
    pp_.EndBlock();
    journal_->Close();
    block_ = nullptr;
    paperBlock_ = false;
}

void DXF_Parser::addPoint(const DL_PointData& data) { Take(data); }
void DXF_Parser::addLine(const DL_LineData& data) { Take(data); }

// Arcs, circles, 2D polylines and inserts are drawn in their own coordinates, whose plane
// their extrusion sets: with (0, 0, -1) the drawing's X runs the other way.
void DXF_Parser::addArc(const DL_ArcData& data)
{
    bool mirrored = false;
    if (InOwnPlane("ARC", mirrored)) Take(mirrored ? Mirrored(data) : data);
}

void DXF_Parser::addCircle(const DL_CircleData& data)
{
    bool mirrored = false;
    if (InOwnPlane("CIRCLE", mirrored)) Take(mirrored ? Mirrored(data) : data);
}

void DXF_Parser::addPolyline(const DL_PolylineData& data)
{
    // A 3D polyline and the meshes lie in the drawing's coordinates.
    constexpr int InDrawingCoordinates = 8 | 16 | 64;
    bool mirrored = false;
    if ((data.flags & InDrawingCoordinates) == 0 && !InOwnPlane("POLYLINE", mirrored)) {
        skipVertices_ = true;
        return;
    }
    Take(data);
    mirrorVertices_ = mirrored;
}

void DXF_Parser::addVertex(const DL_VertexData& data)
{
    if (!mirrorVertices_) return Take(data);
    // Mirrored, an arc piece turns the other way.
    Take(DL_VertexData(-data.x, data.y, -data.z, -data.bulge));
}

void DXF_Parser::addInsert(const DL_InsertData& data)
{
    bool mirrored = false;
    if (InOwnPlane("INSERT", mirrored)) Take(mirrored ? Mirrored(data) : data);
}

void DXF_Parser::LeaveOut(const std::string& kind) { Take(LeftOutEntity{kind}); }

void DXF_Parser::setVariableInt(const std::string& key, int value, int)
{
    if (key != "$INSUNITS") return;
    const double mm = DxfImportLayers::DrawingUnitMm(value);
    pp_.DrawingUnit = mm;
    pp_.DeclaredUnit = value;
    if (mm > 0.0) {
        pp_.Scale = mm;
        // Ends meet within the same length at the cut's size, whatever the unit.
        pp_.Tolerance = PostProcessor::JoinToleranceMm / CutUnitMm();
    } else if (value != 0) {
        LogMessage(LogImportInfo, "DXF: drawing unit %d ($INSUNITS) not taken: converted in the unit set", value);
    }
}

void DXF_Parser::processCodeValuePair(unsigned int code, const std::string& value)
{
    if (code == 2 && sectionNameNext_) {
        geometrySection_ = value == "ENTITIES" || value == "BLOCKS";
        sectionNameNext_ = false;
        return;
    }
    if (code != 0) return;
    // The group that begins an object ends the one before; the library delivers that one,
    // then ends its section (endSection).
    ended_ = std::move(reading_);
    reading_ = ObjectKind{value, geometrySection_};
    sectionNameNext_ = value == "SECTION";
    if (value == "ENDSEC") geometrySection_ = false;
}

void DXF_Parser::endSection()
{
    const ObjectKind ended = std::exchange(ended_, ObjectKind());
    if (!ended.geometry || DeliveredKind(ended.kind)) return;
    // A block's attribute definition is drawn only through the attributes of its inserts.
    if (ended.kind == "ATTDEF" && block_) return;
    LeaveOut(ended.kind);
}

DXF_Parser::Plane DXF_Parser::PlaneOfEntity()
{
    // Left out of a paper-space layout whatever its plane.
    if (InPaperSpace()) return Plane::Drawing;
    const double* n = getExtrusion()->getDirection();
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!std::isfinite(length) || !(length > 0.0)) return Plane::Other;
    // Directions written with a few digits less than exact still mean the axis.
    constexpr double Flat = 1e-9;
    if (std::fabs(n[0]) > Flat * length || std::fabs(n[1]) > Flat * length) return Plane::Other;
    return n[2] > 0.0 ? Plane::Drawing : Plane::Mirrored;
}

bool DXF_Parser::InOwnPlane(const char* kind, bool& mirrored)
{
    const Plane plane = PlaneOfEntity();
    if (plane == Plane::Other) {
        LeaveOutOfPlane(kind);
        return false;
    }
    mirrored = plane == Plane::Mirrored;
    return true;
}

void DXF_Parser::LeaveOutOfPlane(const char* kind)
{
    const double* n = getExtrusion()->getDirection();
    LogMessage(LogImportDebug, "DXF: %s on layer %s in the plane of extrusion (%g, %g, %g) left out", kind,
               getAttributes().getLayer().c_str(), n[0], n[1], n[2]);
    LeaveOut(std::string(kind) + " " + Translate("outside the drawing plane"));
}

bool DXF_Parser::FlaggedInvisible() { return reader_ && reader_->getIntValue(60, 0) != 0; }

bool DXF_Parser::InPaperSpace() { return paperBlock_ || attributes.isInPaperSpace(); }

bool DXF_Parser::LeaveInPaperSpace(const std::string& kind)
{
    if (!InPaperSpace()) return false;
    leftOut_.Add(kind + " " + Translate("in paper space"));
    return true;
}

void DXF_Parser::Take(Entity entity)
{
    const bool vertex = std::holds_alternative<DL_VertexData>(entity);
    if (!vertex) {
        FinishSpline();
        skipVertices_ = mirrorVertices_ = false;
    } else if (skipVertices_) {
        return;
    }
    // Only the model space is cut; a polyline's vertices go with it.
    if (InPaperSpace()) {
        if (!vertex) LeaveInPaperSpace(KindName(entity));
        skipVertices_ = std::holds_alternative<DL_PolylineData>(entity);
        return;
    }
    // An entity flagged invisible (group 60) is not shown, and not cut; a polyline's
    // vertices go with it.
    if (!vertex && !takingSpline_ && !std::holds_alternative<LeftOutEntity>(entity) && !SmartWopDrawing() &&
        FlaggedInvisible()) {
        skipVertices_ = std::holds_alternative<DL_PolylineData>(entity);
        LeaveOut(KindName(entity) + " " + Translate("flagged invisible"));
        return;
    }
    Recorded recorded{std::move(entity), getAttributes()};
    if (block_) {
        block_->entities.push_back(std::move(recorded));
        return;
    }
    Put(recorded, Placement(), 0);
}

namespace {

constexpr double Degree = std::numbers::pi / 180.0;
// A value no machine reaches, in drawing units: a kilometre.
constexpr double ReachLimit = 1e6;
// Inserts within inserts go this deep at most (a block that inserts itself would not end).
constexpr int MaxInsertDepth = 16;
// How far ellipses and splines may depart from their polylines at the cut's size (mm).
constexpr double CurveToleranceMm = 0.0005;
std::string Number(double value) { return ImportRefusals::Shown(value); }

std::string LayerOf(const DL_Attributes& attributes, const DXF_Parser::Placement& placement)
{
    const std::string& layer = attributes.getLayer();
    return layer == "0" && !placement.layer.empty() ? placement.layer : layer;
}

// An arc from one angle to the other, in degrees, ends where it starts.
bool WholeTurn(double sweep) { return std::fabs(std::remainder(sweep, 360.0)) < 1e-12; }

std::string WholeArcKind() { return "ARC " + Translate("whose start angle is its end angle, cut as a whole circle"); }

// The map of `p` is a turn, a uniform scale and perhaps a mirror: arcs stay arcs.
bool KeepsArcs(const DXF_Parser::Placement& p)
{
    const double tolerance = 1e-9 * (std::fabs(p.a) + std::fabs(p.b) + std::fabs(p.c) + std::fabs(p.d));
    const bool turn = std::fabs(p.a - p.d) <= tolerance && std::fabs(p.b + p.c) <= tolerance;
    const bool mirror = std::fabs(p.a + p.d) <= tolerance && std::fabs(p.b - p.c) <= tolerance;
    return turn || mirror;
}

} // namespace

bool DXF_Parser::Reachable(const char* kind, const std::string& layer, std::initializer_list<double> values)
{
    return refusals_.Reachable([&] { return std::string(kind) + " " + Translate("on layer") + " \"" + layer + "\""; },
                               values, ReachLimit);
}

bool DXF_Parser::SmartWopDrawing() const { return pp_.SmartWop || pp_.SmartWopMultiTool; }

double DXF_Parser::CutUnitMm() const
{
    // A SmartWOP drawing is cut as it is drawn, never scaled.
    if (SmartWopDrawing()) return 1.0;
    return pp_.DrawingUnit > 0.0 ? pp_.DrawingUnit : unitAsSet_;
}

bool DXF_Parser::JoinAtCutScale()
{
    const JoinWork work = JoinWorkAt(pp_.Scale);
    if (!work) return false;
    JoinControl control;
    CarriedJoin carried = CarryEdits(pp_, work(control));
    if (!carried.lost.empty())
        LogMessage(LogImportInfo, "DXF: segment edits not carried over to the contours at %g mm a unit:\n%s", pp_.Scale,
                   LostEditsText(pp_, carried.lost).c_str());
    TakeJoin(pp_, std::move(carried));
    return true;
}

JoinWork DXF_Parser::JoinWorkAt(double scale) const
{
    if (SmartWopDrawing() || !(scale > 0.0) || !std::isfinite(scale) || scale == joinedAtUnit_) return {};
    std::vector<DxfJournal::LayerKey> layers;
    layers.reserve(pp_.Layers.size());
    for (const PPLayer& l : pp_.Layers) layers.push_back({l.Name, l.KeepZ});
    std::shared_ptr<const DxfJournal> journal = journal_;
    return [journal = std::move(journal), layers = std::move(layers), scale](JoinControl& control) {
        return journal->Replay(layers, scale, CurveToleranceMm, control);
    };
}

void DXF_Parser::JoinedAt(double scale)
{
    joinedAtUnit_ = scale;
    LogMessage(LogImportInfo, "DXF: contours of %s joined anew at %g mm a unit", inputFile_.c_str(), scale);
}

DrawingSource::OnDisk DXF_Parser::DrawingOnDisk() const
{
    struct stat st {};
    if (::stat(inputFile_.c_str(), &st) != 0) return OnDisk::Gone;
    const long long changed = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    const bool same = seen_.valid && seen_.device == st.st_dev && seen_.inode == st.st_ino && seen_.size == st.st_size &&
                      seen_.changedNs == changed;
    return same ? OnDisk::Same : OnDisk::Changed;
}

bool DXF_Parser::ReadAgain(std::string& why)
{
    DXF_Parser fresh(inputFile_);
    const bool read = fresh.Detect() == 100;
    if (read && fresh.refusals_.empty() && fresh.HasSomethingToCut()) {
        TakeReadOf(fresh);
        LogMessage(LogImportInfo, "DXF: %s read again", inputFile_.c_str());
        return true;
    }
    if (!read)
        why = Translate("it cannot be read as a whole drawing");
    else if (!fresh.refusals_.empty())
        why = fresh.refusals_.Text("The drawing cannot be converted:");
    else
        why = Translate("it has nothing to cut");
    // Seen as it is: asked again only once it changes again.
    struct stat st {};
    if (::stat(inputFile_.c_str(), &st) == 0) {
        seen_.valid = true;
        seen_.device = st.st_dev;
        seen_.inode = st.st_ino;
        seen_.size = st.st_size;
        seen_.changedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    LogMessage(LogImportInfo, "DXF: %s changed and not read again: %s", inputFile_.c_str(), why.c_str());
    return false;
}

void DXF_Parser::TakeReadOf(DXF_Parser& other)
{
    PostProcessor& from = other.pp_;
    pp_.PPClear();
    pp_.Layers.swap(from.Layers);
    pp_.Tolerance = from.Tolerance;
    pp_.Scale = from.Scale;
    pp_.DrawingUnit = from.DrawingUnit;
    pp_.DeclaredUnit = from.DeclaredUnit;
    pp_.SegmentCount = from.SegmentCount;
    pp_.PieceCount = from.PieceCount;
    pp_.SetRounding(from.GetRounding());
    pp_.ComputeExtents();
    detected_ = other.detected_;
    unitAsSet_ = other.unitAsSet_;
    joinedAtUnit_ = other.joinedAtUnit_;
    seen_ = other.seen_;
    journal_.swap(other.journal_);
    blocks_.swap(other.blocks_);
    std::swap(leftOut_, other.leftOut_);
    std::swap(readOurWay_, other.readOurWay_);
    std::swap(refusals_, other.refusals_);
    placed_ = other.placed_;
    hiddenLayers_.swap(other.hiddenLayers_);
}

double DXF_Parser::CurveTolerance() const { return CurveToleranceMm / CutUnitMm(); }

bool DXF_Parser::PositiveRadius(const char* kind, const std::string& layer, double radius)
{
    if (radius > 0.0) return true;
    refusals_.Add(std::string(kind) + " " + Translate("on layer") + " \"" + layer + "\": " + Translate("radius") + " " +
                  Number(radius));
    return false;
}

void DXF_Parser::Put(const Recorded& recorded, const Placement& m, int depth)
{
    const std::string layer = LayerOf(recorded.attributes, m);
    const auto x = [&m](double px, double py) { return m.a * px + m.b * py + m.e; };
    const auto y = [&m](double px, double py) { return m.c * px + m.d * py + m.f; };
    const auto z = [&m](double pz) { return m.sz * pz + m.g; };
    const bool mirrored = m.a * m.d - m.b * m.c < 0.0;
    const double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    const auto unevenArc = [&](const char* kind) {
        refusals_.Add(std::string(kind) + " " + Translate("on layer") + " \"" + layer + "\": " +
                      Translate("placed by an INSERT scaled unevenly in X and Y, which this import cannot cut"));
    };
    // Not on a frozen or switched-off layer; a polyline's vertices go with it.
    const bool vertex = std::holds_alternative<DL_VertexData>(recorded.entity);
    if (vertex && hiddenPolyline_) return;
    if (!vertex) hiddenPolyline_ = false;
    if (!std::holds_alternative<LeftOutEntity>(recorded.entity) && hiddenLayers_.count(layer) != 0) {
        if (vertex) return;
        leftOut_.Add(KindName(recorded.entity) + " " + Translate("on frozen or off layers"));
        hiddenPolyline_ = std::holds_alternative<DL_PolylineData>(recorded.entity);
        return;
    }
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, DL_PointData>) {
                if (!Reachable("POINT", layer, {e.x, e.y, e.z})) return;
                PPPointData point;
                point.X = x(e.x, e.y);
                point.Y = y(e.x, e.y);
                point.Z = z(e.z);
                pp_.AddPoint(point, layer, recorded.attributes.getColor());
                journal_->Close();
            } else if constexpr (std::is_same_v<T, DL_LineData>) {
                if (recorded.attributes.getLinetype() == ConstructionLineType) {
                    LogMessage(LogImportDebug, "Hilfslinie (%.3f, %.3f) (%.3f, %.3f) ignoriert", e.x1, e.y1, e.x2,
                               e.y2);
                    return;
                }
                if (!Reachable("LINE", layer, {e.x1, e.y1, e.z1, e.x2, e.y2, e.z2})) return;
                const PPLineData line(x(e.x1, e.y1), y(e.x1, e.y1), z(e.z1), x(e.x2, e.y2), y(e.x2, e.y2), z(e.z2));
                journal_->Line(layer, line);
                pp_.AddLine(line, layer);
            } else if constexpr (std::is_same_v<T, DL_ArcData>) {
                if (!Reachable("ARC", layer, {e.cx, e.cy, e.cz, e.radius, e.angle1, e.angle2}) ||
                    !PositiveRadius("ARC", layer, e.radius))
                    return;
                // Cut as a whole circle; some readers take it as an arc of nothing.
                if (WholeTurn(e.angle2 - e.angle1)) readOurWay_.Add(WholeArcKind());
                if (m.Identity()) {
                    // DXF arcs run counter-clockwise from the start to the end angle.
                    const PPArcData arc(e.cx, e.cy, e.cz, e.radius, e.angle1, e.angle2);
                    journal_->Arc(layer, arc, pp_.GetRounding());
                    pp_.AddArc(arc, layer, false);
                    return;
                }
                if (!KeepsArcs(m)) return unevenArc("ARC");
                // The ends mapped; a mirror turns the arc's way, so its ends change places.
                const auto angleOf = [&](double degrees) {
                    const double px = e.cx + e.radius * std::cos(degrees * Degree);
                    const double py = e.cy + e.radius * std::sin(degrees * Degree);
                    return std::atan2(y(px, py) - y(e.cx, e.cy), x(px, py) - x(e.cx, e.cy)) / Degree;
                };
                double from = angleOf(e.angle1);
                double to = angleOf(e.angle2);
                if (mirrored) std::swap(from, to);
                // A whole circle given as an arc stays whole.
                if (WholeTurn(e.angle2 - e.angle1)) to = from + 360.0;
                const PPArcData arc(x(e.cx, e.cy), y(e.cx, e.cy), z(e.cz), e.radius * scale, from, to);
                journal_->Arc(layer, arc, pp_.GetRounding());
                pp_.AddArc(arc, layer, false);
            } else if constexpr (std::is_same_v<T, DL_CircleData>) {
                if (!Reachable("CIRCLE", layer, {e.cx, e.cy, e.cz, e.radius}) || !PositiveRadius("CIRCLE", layer, e.radius))
                    return;
                if (!KeepsArcs(m)) return unevenArc("CIRCLE");
                PPCircleData circle;
                circle.CX = x(e.cx, e.cy);
                circle.CY = y(e.cx, e.cy);
                circle.CZ = z(e.cz);
                circle.Radius = e.radius * scale;
                journal_->Circle(layer, circle, pp_.GetRounding());
                pp_.AddCircle(circle, layer);
            } else if constexpr (std::is_same_v<T, DL_PolylineData>) {
                PPPolylineData polyline;
                polyline.Number = e.number;
                polyline.M = e.m;
                polyline.N = e.n;
                polyline.Flags = e.flags;
                if (!curvePolyline_) journal_->Polyline(layer, (e.flags & 1) != 0, recorded.attributes.getColor());
                pp_.GCaddPolyline(polyline, layer, (e.flags & 1) != 0, recorded.attributes.getColor());
            } else if constexpr (std::is_same_v<T, DL_VertexData>) {
                if (!Reachable("VERTEX", layer, {e.x, e.y, e.z, e.bulge})) return;
                if (e.bulge != 0.0 && !KeepsArcs(m)) return unevenArc("POLYLINE");
                PPVertexData vertex;
                vertex.X = x(e.x, e.y);
                vertex.Y = y(e.x, e.y);
                vertex.Z = z(e.z);
                vertex.Bulge = mirrored ? -e.bulge : e.bulge;
                if (!curvePolyline_) journal_->Vertex(vertex);
                pp_.AddVertex(vertex);
            } else if constexpr (std::is_same_v<T, DL_InsertData>) {
                Place(e, recorded.attributes, m, depth + 1);
            } else if constexpr (std::is_same_v<T, CurveEntity>) {
                PutCurve(recorded, e, m, depth);
            } else {
                leftOut_.Add(e.kind);
            }
        },
        recorded.entity);
}

void DXF_Parser::Place(const DL_InsertData& insert, const DL_Attributes& attributes, const Placement& outer, int depth)
{
    // Past the bound nothing more is placed.
    if (placed_ > MaxPlacedEntities) return;
    const std::string layer = LayerOf(attributes, outer);
    const std::string name = "INSERT \"" + insert.name + "\" " + Translate("on layer") + " \"" + layer + "\" " +
                             Translate("at") + " (" + Number(insert.ipx) + ", " + Number(insert.ipy) + ")";
    if (depth == 1) placing_ = name;
    const auto found = blocks_.find(insert.name);
    if (found == blocks_.end()) {
        refusals_.Add(name + ": " + Translate("the drawing defines no such block"));
        return;
    }
    if (depth > MaxInsertDepth) {
        refusals_.Add(name + ": " + Translate("blocks inserted within each other too deep (a block that inserts itself?)"));
        return;
    }
    if (!Reachable("INSERT", layer, {insert.ipx, insert.ipy, insert.ipz, insert.sx, insert.sy, insert.sz, insert.angle,
                                     insert.colSp, insert.rowSp}))
        return;
    const Block& block = found->second;
    // A scale of 0 means 1, as the drawing programs read it.
    const double sx = insert.sx != 0.0 ? insert.sx : 1.0;
    const double sy = insert.sy != 0.0 ? insert.sy : 1.0;
    const double sz = insert.sz != 0.0 ? insert.sz : 1.0;
    const double cosA = std::cos(insert.angle * Degree);
    const double sinA = std::sin(insert.angle * Degree);
    const int columns = std::max(1, insert.cols);
    const int rows = std::max(1, insert.rows);
    if (static_cast<long long>(columns) * rows > 100000) {
        refusals_.Add(name + ": " + Translate("an array of") + " " + std::to_string(columns) + " x " +
                      std::to_string(rows));
        return;
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // In the block's own frame: p - base, scaled, the array step added, turned, moved
            // to the insertion point; then the outer placement.
            const double stepX = column * insert.colSp;
            const double stepY = row * insert.rowSp;
            Placement inner;
            inner.a = cosA * sx;
            inner.b = -sinA * sy;
            inner.c = sinA * sx;
            inner.d = cosA * sy;
            const double tx = -block.baseX * sx + stepX;
            const double ty = -block.baseY * sy + stepY;
            inner.e = insert.ipx + cosA * tx - sinA * ty;
            inner.f = insert.ipy + sinA * tx + cosA * ty;
            inner.sz = sz;
            inner.g = insert.ipz - block.baseZ * sz;
            Placement m;
            m.a = outer.a * inner.a + outer.b * inner.c;
            m.b = outer.a * inner.b + outer.b * inner.d;
            m.c = outer.c * inner.a + outer.d * inner.c;
            m.d = outer.c * inner.b + outer.d * inner.d;
            m.e = outer.a * inner.e + outer.b * inner.f + outer.e;
            m.f = outer.c * inner.e + outer.d * inner.f + outer.f;
            m.sz = outer.sz * inner.sz;
            m.g = outer.sz * inner.g + outer.g;
            m.layer = layer;
            for (const Recorded& entity : block.entities) {
                if (++placed_ > MaxPlacedEntities) {
                    refusals_.Add(placing_ + ": " + Translate("inserts placing more than") + " " +
                                  std::to_string(MaxPlacedEntities) + " " +
                                  Translate("entities (blocks inserted within each other)"));
                    pp_.ClosePolyline();
                    journal_->Close();
                    return;
                }
                Put(entity, m, depth);
                if (placed_ > MaxPlacedEntities) return;
            }
            pp_.ClosePolyline();
            journal_->Close();
        }
    }
}

void DXF_Parser::PutCurve(const Recorded& recorded, const CurveEntity& curve, const Placement& m, int depth)
{
    bool closed = false;
    const std::vector<std::array<double, 3>> points = journal_->CurveAt(curve.curve).Points(CurveTolerance(), closed);
    if (points.size() < 2) return;
    // The journal keeps the curve, made a polyline anew at another size.
    journal_->Curve(LayerOf(recorded.attributes, m), recorded.attributes.getColor(), curve.curve,
                    {m.a, m.b, m.c, m.d, m.e, m.f, m.sz, m.g});
    curvePolyline_ = true;
    Put(Recorded{DL_PolylineData(static_cast<int>(points.size()), 0, 0, closed ? 1 : 0), recorded.attributes}, m, depth);
    // A closed polyline closes itself: its last point, the first again, is left out.
    const std::size_t count = closed && points.size() > 2 ? points.size() - 1 : points.size();
    for (std::size_t i = 0; i < count; ++i)
        Put(Recorded{DL_VertexData(points[i][0], points[i][1], points[i][2], 0.0), recorded.attributes}, m, depth);
    curvePolyline_ = false;
}

void DXF_Parser::addEllipse(const DL_EllipseData& data)
{
    FinishSpline();
    if (LeaveInPaperSpace("ELLIPSE")) return;
    if (!SmartWopDrawing() && FlaggedInvisible())
        return LeaveOut(std::string("ELLIPSE ") + Translate("flagged invisible"));
    // Its points are the drawing's, its plane the one of its extrusion: from (0, 0, -1) its
    // minor axis, and so its run from start to end, are mirrored.
    bool mirrored = false;
    if (!InOwnPlane("ELLIPSE", mirrored)) return;
    const double side = mirrored ? -1.0 : 1.0;
    const double major = std::hypot(data.mx, data.my);
    const double minor = major * data.ratio;
    if (!std::isfinite(major) || !(major > 0.0) || !(data.ratio > 0.0) || !std::isfinite(data.angle1) ||
        !std::isfinite(data.angle2)) {
        PositiveRadius("ELLIPSE", getAttributes().getLayer(), std::isfinite(minor) ? minor : -1.0);
        return;
    }
    if (!Reachable("ELLIPSE", getAttributes().getLayer(), {data.cx, data.cy, data.cz, major})) return;
    // The parameter runs from angle1 to angle2 counter-clockwise (radians).
    DxfCurve curve;
    curve.kind = DxfCurve::Kind::Ellipse;
    curve.cx = data.cx;
    curve.cy = data.cy;
    curve.cz = data.cz;
    curve.mx = data.mx;
    curve.my = data.my;
    curve.ratio = data.ratio;
    curve.side = side;
    curve.from = data.angle1;
    curve.to = data.angle2;
    while (curve.to <= curve.from) curve.to += 2 * std::numbers::pi;
    curve.whole = std::fabs(std::remainder(data.angle2 - data.angle1, 2 * std::numbers::pi)) < 1e-9;
    if (curve.whole) curve.to = curve.from + 2 * std::numbers::pi;
    Take(CurveEntity{journal_->AddCurve(std::move(curve)), false});
}

void DXF_Parser::addSpline(const DL_SplineData& data)
{
    FinishSpline();
    if (LeaveInPaperSpace("SPLINE")) return;
    Spline spline;
    spline.attributes = getAttributes();
    spline.degree = data.degree;
    spline.knotCount = data.nKnots;
    spline.controlCount = data.nControl;
    spline.closed = (data.flags & 1) != 0;
    spline.invisible = !SmartWopDrawing() && FlaggedInvisible();
    spline_ = std::move(spline);
}

void DXF_Parser::addControlPoint(const DL_ControlPointData& data)
{
    if (spline_) spline_->control.push_back({data.x, data.y, data.z, data.w});
}

void DXF_Parser::addKnot(const DL_KnotData& data)
{
    if (spline_) spline_->knots.push_back(data.k);
}

void DXF_Parser::FinishSpline()
{
    if (!spline_) return;
    Spline spline = std::move(*spline_);
    spline_.reset();
    // The reader is at the entity after it now: what it says of the spline was kept.
    if (spline.invisible) {
        Recorded recorded{LeftOutEntity{"SPLINE " + Translate("flagged invisible")}, spline.attributes};
        if (block_) block_->entities.push_back(std::move(recorded));
        else Put(recorded, Placement(), 0);
        return;
    }
    const std::size_t p = spline.degree;
    const std::size_t n = spline.control.size();
    // A spline given by fit points only, or whose knots do not match its control points,
    // is not cut.
    if (p < 1 || n < p + 1 || spline.knots.size() != n + p + 1 ||
        !std::is_sorted(spline.knots.begin(), spline.knots.end())) {
        Recorded recorded{LeftOutEntity{"SPLINE"}, spline.attributes};
        if (block_) block_->entities.push_back(std::move(recorded));
        else Put(recorded, Placement(), 0);
        return;
    }
    for (const auto& c : spline.control)
        if (!Reachable("SPLINE", spline.attributes.getLayer(), {c[0], c[1], c[2], c[3]})) return;
    DxfCurve curve;
    curve.kind = DxfCurve::Kind::Spline;
    curve.degree = spline.degree;
    curve.knots = std::move(spline.knots);
    curve.control = std::move(spline.control);
    curve.closedSpline = spline.closed;
    const int index = journal_->AddCurve(std::move(curve));
    // Into the block or the drawing, with the spline's own attributes.
    const DL_Attributes saved = getAttributes();
    setAttributes(spline.attributes);
    takingSpline_ = true;
    Take(CurveEntity{index, true});
    takingSpline_ = false;
    setAttributes(saved);
}

std::string DXF_Parser::LeftOutText() const
{
    return leftOut_.Text("These entities of the drawing are not converted and are left out of the program:");
}

std::string DXF_Parser::NoticeText() const
{
    // A declared unit the conversion does not take.
    std::string text;
    if (pp_.DeclaredUnit != 0 && !(pp_.DrawingUnit > 0.0))
        text = Translate("The drawing declares its unit as") + " " + DxfImportLayers::DrawingUnitName(pp_.DeclaredUnit) +
               " ($INSUNITS " + std::to_string(pp_.DeclaredUnit) + "), " +
               Translate("which is no unit for a machine table: it is converted in the unit set in the import "
                         "settings.");
    for (const std::string& part :
         {LeftOutText(), readOurWay_.Text("These entities of the drawing other programs may read otherwise; the "
                                           "program cuts them as said:")}) {
        if (part.empty()) continue;
        if (!text.empty()) text += "\n\n";
        text += part;
    }
    return text;
}
