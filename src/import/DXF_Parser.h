#pragma once

// The drawing filter for DXF files. dxflib reads the drawing and reports every completed
// entity through its creation callbacks; the usable ones (layers, blocks, points, lines,
// arcs, circles and polylines vertex by vertex) go to the filter's own post-processor,
// which joins them into contours layer by layer. Only the model space is cut: the entities
// of paper-space layouts (group 67 = 1, and the "*Paper_Space" blocks) are counted and
// named, and so are the entities of frozen or switched-off layers and those flagged
// invisible. Entities drawn in their own coordinates (arcs, circles, 2D polylines, inserts)
// with extrusion (0, 0, -1) are mirrored into the drawing plane as CAD programs show them;
// those of another plane are named and left out. The unit the header declares ($INSUNITS)
// is the conversion's (PostProcessor::DrawingUnit and its scale); one no machine table
// has use for is named and the unit set in the dialog taken instead. Ends are joined
// within 0.01 mm at the size cut: in the declared unit, for a drawing that declares none
// in the stored settings' scale, and anew when the dialogs take the drawing at another
// scale: the entity calls of the read are kept (DxfJournal) and made again at the new
// size, the drawing is not read again (the filter is the post-processor's DrawingSource).
//
// Blocks are kept apart while they are defined and cut only where an INSERT places them
// (position, scale, rotation, rows and columns; an entity on layer "0" takes the insert's
// layer). The inserts of a drawing place at most MaxPlacedEntities entities in all:
// blocks inserted within each other multiply, and a few kilobytes could otherwise expand
// to millions. Ellipses and splines become polylines within 0.0005 mm at the cut's size. The
// other kinds (texts, hatches, dimensions, ...) are counted and named to the operator
// before the program is written. A drawing whose inserts cannot be placed, place too
// many entities, or whose values lie beyond what a machine reaches, is refused with a
// message naming them.
//
// Detect reads the whole drawing (a file that cannot be read, or that yields no layer, is
// not recognised) through one descriptor: the file judged whole is the file read, whatever
// is put under its name meanwhile. Convert runs the import dialogs (DxfImportDialogs.h) on
// the collected drawing and writes the program beside it, named after the drawing's full
// path plus ".nc", which GetOutputFile then names: the program cuts the drawing read (and
// shown). A dialog may find the file under the name changed since (DrawingOnDisk) and read
// it again (ReadAgain) to show it before anything is written. A layer whose name holds
// "Rohmaterial" after its first character switches the tangential-knife rounding on.
//
// One object serves one drawing on the GUI thread: built, Detect once, at most one
// successful Convert, GetOutputFile, destroyed.

#include "import/DrawingJoin.h"
#include "import/DxfJournal.h"
#include "import/ImportFilter.h"
#include "import/ImportReport.h"
#include "import/PostProcessor.h"

#include <dxflib/dl_creationadapter.h>

#include <sys/types.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class DL_Dxf;

class DXF_Parser : public ImportFilter, public DL_CreationAdapter, public DrawingSource {
public:
    // The most entities the inserts of one drawing place; beyond it the drawing is refused.
    static constexpr long MaxPlacedEntities = 200000;

    // Stores the path; reads nothing.
    explicit DXF_Parser(std::string path);
    ~DXF_Parser() override;

    // 100 when the drawing was read and holds at least one layer, else 0.
    int Detect() override;
    // After a recognising Detect: the import dialogs, then the program written. False,
    // with nothing written, when the operator cancelled (the drawing then counts as not
    // recognised: a second Convert returns false at once), when the file could not be
    // written, or without a recognising Detect.
    bool Convert(wxWindow* parent) override;
    // The drawing's path, with ".nc" appended after a successful Convert.
    std::string GetOutputFile() const override { return path_; }

    // Runs the reader over the file with this object as the callback target; false when
    // the file is not a readable regular file (nothing is logged then). A path is bytes:
    // it is opened as it is, once; the reader reads through that descriptor.
    bool ReadFile(const std::string& path);
    // The same over a stream (the fuzz target reads from memory).
    bool ReadStream(std::istream& stream);

    bool IsDetected() const { return detected_; }
    // Joins the contours anew where the post-processor's scale (the scale the conversion
    // takes, which the dialogs may change) is not the one they were joined at, from the
    // entity calls of the read, carrying the segment editor's edits over (DrawingJoin.h;
    // an edit that cannot be carried is logged). False when nothing was to be joined (a
    // SmartWOP drawing is cut as drawn).
    bool JoinAtCutScale();

    // The post-processor's drawing source (DrawingJoin.h).
    double JoinedAtScale() const override { return joinedAtUnit_; }
    JoinWork JoinWorkAt(double scale) const override;
    void JoinedAt(double scale) override;
    OnDisk DrawingOnDisk() const override;
    bool ReadAgain(std::string& why) override;
    PostProcessor& GetPostProcessor() { return pp_; }
    const PostProcessor& GetPostProcessor() const { return pp_; }

    // The reader's callbacks.
    void addLayer(const DL_LayerData& data) override;
    void addBlock(const DL_BlockData& data) override;
    void endBlock() override;
    void addPoint(const DL_PointData& data) override;
    void addLine(const DL_LineData& data) override;
    void addArc(const DL_ArcData& data) override;
    void addCircle(const DL_CircleData& data) override;
    void addPolyline(const DL_PolylineData& data) override;
    void addVertex(const DL_VertexData& data) override;
    void addInsert(const DL_InsertData& data) override;
    void addEllipse(const DL_EllipseData& data) override;
    void addSpline(const DL_SplineData& data) override;
    void addControlPoint(const DL_ControlPointData& data) override;
    void addKnot(const DL_KnotData& data) override;
    // The kinds that are not cut: counted, and named to the operator before the program
    // is written.
    void addXLine(const DL_XLineData&) override { LeaveOut("XLINE"); }
    void addRay(const DL_RayData&) override { LeaveOut("RAY"); }
    void addTrace(const DL_TraceData&) override { LeaveOut("TRACE"); }
    void add3dFace(const DL_3dFaceData&) override { LeaveOut("3DFACE"); }
    void addSolid(const DL_SolidData&) override { LeaveOut("SOLID"); }
    void addMText(const DL_MTextData&) override { LeaveOut("MTEXT"); }
    void addText(const DL_TextData&) override { LeaveOut("TEXT"); }
    void addArcAlignedText(const DL_ArcAlignedTextData&) override { LeaveOut("ARCALIGNEDTEXT"); }
    void addDimAlign(const DL_DimensionData&, const DL_DimAlignedData&) override { LeaveOut("DIMENSION"); }
    void addDimLinear(const DL_DimensionData&, const DL_DimLinearData&) override { LeaveOut("DIMENSION"); }
    void addDimRadial(const DL_DimensionData&, const DL_DimRadialData&) override { LeaveOut("DIMENSION"); }
    void addDimDiametric(const DL_DimensionData&, const DL_DimDiametricData&) override { LeaveOut("DIMENSION"); }
    void addDimAngular(const DL_DimensionData&, const DL_DimAngular2LData&) override { LeaveOut("DIMENSION"); }
    void addDimAngular3P(const DL_DimensionData&, const DL_DimAngular3PData&) override { LeaveOut("DIMENSION"); }
    void addDimOrdinate(const DL_DimensionData&, const DL_DimOrdinateData&) override { LeaveOut("DIMENSION"); }
    void addLeader(const DL_LeaderData&) override { LeaveOut("LEADER"); }
    void addHatch(const DL_HatchData&) override { LeaveOut("HATCH"); }
    void addImage(const DL_ImageData&) override { LeaveOut("IMAGE"); }
    void addAttribute(const DL_AttributeData&) override { LeaveOut("ATTRIB"); }
    // The header's unit ($INSUNITS).
    using DL_CreationAdapter::setVariableInt;
    void setVariableInt(const std::string& key, int value, int code) override;
    // Every group of the file: the entity kinds the library delivers no callback for (a
    // multileader, a 3D solid, ...) are counted and named when they end.
    using DL_CreationAdapter::processCodeValuePair;
    void processCodeValuePair(unsigned int code, const std::string& value) override;
    void endSection() override;

    // What the operator is told before the program is written: the kinds of entities left
    // out, each with how many (placed inserts counted as often as they are placed); empty
    // when nothing was.
    std::string LeftOutText() const;
    // What the operator is told before the dialogs: a declared unit that is not taken,
    // then LeftOutText, then the entities other readers take otherwise (an ARC whose start
    // angle is its end angle: cut as a whole circle); empty when there is nothing to tell.
    std::string NoticeText() const;
    // Why the drawing cannot be converted (inserts that cannot be placed, values beyond
    // what a machine reaches), each naming its entity; empty when it can.
    const std::vector<std::string>& Refusals() const { return refusals_.Named(); }

    // One entity of the drawing as the reader delivered it, with its attributes: kept in
    // its block until an insert places it.
    struct LeftOutEntity {
        std::string kind;
    };
    // An ellipse or a spline, kept in the journal (DxfJournal::CurveAt) and made a polyline
    // where it is placed.
    struct CurveEntity {
        int curve = 0;
        bool spline = false;
    };
    using Entity = std::variant<DL_PointData, DL_LineData, DL_ArcData, DL_CircleData, DL_PolylineData, DL_VertexData,
                                DL_InsertData, LeftOutEntity, CurveEntity>;
    struct Recorded {
        Entity entity;
        DL_Attributes attributes;
    };
    struct Block {
        double baseX = 0.0, baseY = 0.0, baseZ = 0.0;
        std::vector<Recorded> entities;
    };
    // Where the entities of a placed block go: the plane map x' = a x + b y + e,
    // y' = c x + d y + f, z' = sz z + g, and the layer that replaces "0".
    struct Placement {
        double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0, sz = 1.0, g = 0.0;
        std::string layer;
        bool Identity() const { return a == 1.0 && b == 0.0 && c == 0.0 && d == 1.0 && e == 0.0 && f == 0.0 && sz == 1.0 && g == 0.0; }
    };

private:
    // Where an entity drawn in its own coordinates lies: in the drawing plane, mirrored in X
    // into it (extrusion (0, 0, -1)), or in another plane.
    enum class Plane { Drawing, Mirrored, Other };
    // The plane of the entity being delivered, from its extrusion direction.
    Plane PlaneOfEntity();
    // Names the entity being delivered as left out, lying in another plane.
    void LeaveOutOfPlane(const char* kind);
    // False, the entity named as left out, when it lies in another plane; `mirrored` says
    // whether it is to be mirrored into the drawing plane.
    bool InOwnPlane(const char* kind, bool& mirrored);
    // A layer holds a contour piece or a drill point.
    bool HasSomethingToCut() const;
    // The entity being delivered is flagged invisible (group 60).
    bool FlaggedInvisible();
    // The entity being delivered belongs to a paper-space layout.
    bool InPaperSpace();
    // When it does: counted as left out under its kind, and true.
    bool LeaveInPaperSpace(const std::string& kind);
    // Runs a reader; false when it could not open its input or failed.
    bool Read(const std::function<bool(DL_Dxf&)>& run);
    // What follows a complete read: the last polyline closed and the line logged.
    void FinishRead();
    // An entity from the reader: into the block being defined, or into the drawing.
    void Take(Entity entity);
    // An entity into the post-processor, placed.
    void Put(const Recorded& recorded, const Placement& placement, int depth);
    // The entities of a block placed by an insert (its array of rows and columns).
    void Place(const DL_InsertData& insert, const DL_Attributes& attributes, const Placement& outer, int depth);
    void LeaveOut(const std::string& kind);
    // The spline being collected, taken as a curve once complete.
    void FinishSpline();
    // A curve placed: its polyline at the cut's size into the post-processor, kept in the
    // journal as the curve.
    void PutCurve(const Recorded& recorded, const CurveEntity& curve, const Placement& placement, int depth);
    // The drawing read by `other` becomes this one's (ReadAgain): its layers, contours,
    // points, unit, blocks, journal and counts; the post-processor's settings are reset.
    void TakeReadOf(DXF_Parser& other);
    // False, with the reason kept, when a value lies beyond what a machine reaches.
    bool Reachable(const char* kind, const std::string& layer, std::initializer_list<double> values);
    bool PositiveRadius(const char* kind, const std::string& layer, double radius);
    // The drawing is read for the SmartWOP rules (a subclass's mode): its own layer and
    // text conventions, cut as drawn.
    bool SmartWopDrawing() const;
    // Millimetres per drawing unit at the cut, at which the read joins ends and makes
    // curves polylines: the declared unit's, for a drawing that declares none the stored
    // settings' scale ("File in in inch", "Scale"), 1 for a SmartWOP drawing.
    double CutUnitMm() const;
    // How far ellipses and splines may depart from their polylines, in drawing units.
    double CurveTolerance() const;

    // The file as the read found it: the same device, inode, size and time of its last
    // change are the same file unchanged.
    struct FileSeen {
        bool valid = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long changedNs = 0;
        bool operator==(const FileSeen& other) const
        {
            return valid && other.valid && device == other.device && inode == other.inode && size == other.size &&
                   changedNs == other.changedNs;
        }
    };

    PostProcessor pp_;
    std::string path_;
    bool detected_ = false;
    double unitAsSet_ = 1.0;   // mm per unit of a drawing that declares none, as stored
    double joinedAtUnit_ = 0.0; // mm per unit the contours were joined at
    FileSeen seen_;            // the file when it was read (or found unreadable again)
    // The entity calls of the read; shared with a join at another size while it runs.
    std::shared_ptr<DxfJournal> journal_ = std::make_shared<DxfJournal>();
    bool curvePolyline_ = false; // a curve's polyline is being put: the journal keeps the curve
    std::map<std::string, Block> blocks_;
    Block* block_ = nullptr; // the block being defined
    LeftOutCounts leftOut_;
    // Entities other readers take otherwise, each kind with how this import cuts it.
    LeftOutCounts readOurWay_;
    ImportRefusals refusals_;
    // The entities inserts placed so far, and the drawing's insert being placed (named
    // when they reach the bound).
    long placed_ = 0;
    std::string placing_;
    // The spline being collected.
    struct Spline {
        DL_Attributes attributes;
        unsigned degree = 0;
        unsigned knotCount = 0;
        unsigned controlCount = 0;
        bool closed = false;
        bool invisible = false;
        std::vector<double> knots;
        std::vector<std::array<double, 4>> control; // x, y, z, weight
    };
    std::optional<Spline> spline_;
    DL_Dxf* reader_ = nullptr;          // the reader while it runs
    std::set<std::string> hiddenLayers_; // frozen or switched off: not cut
    bool hiddenPolyline_ = false;        // the vertices that follow belong to a polyline on one
    bool takingSpline_ = false;          // a spline's polyline is being taken
    bool paperBlock_ = false;     // the block being defined is a paper-space layout's
    bool skipVertices_ = false;   // the vertices that follow belong to a polyline left out
    bool mirrorVertices_ = false; // ... to a polyline mirrored into the drawing plane
    // The kind of the object being read, from its group 0, and whether it lies among the
    // entities or blocks; the one before it, which the next group 0 ended.
    struct ObjectKind {
        std::string kind;
        bool geometry = false;
    };
    ObjectKind reading_, ended_;
    bool geometrySection_ = false; // the section read is ENTITIES or BLOCKS
    bool sectionNameNext_ = false; // a section's name follows
};
