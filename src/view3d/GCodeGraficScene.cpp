// The scene objects of the view: machine, keep-out area, coordinate system, surface map,
// workpiece model, the STL readers' display lists and the tool shapes.
#include "view3d/GCodeGrafic.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "machine/MachineState.h"
#include "machine/Transformation.h"
#include "view3d/GraficLog.h"

#include <exception>
#include <fstream>

namespace {

// Materials of the scene.
constexpr int TableMaterial = 9;
constexpr int ArrowXMaterial = 25;
constexpr int ArrowYMaterial = 27;
constexpr int ArrowZMaterial = 26;
// Materials 29 and 30 carry diffuse alphas of 0.25 and 0.33 in the palette, so DrawSurface needs
// blending switched on for them to show as translucent.
constexpr int SurfaceMaterial = 29;
constexpr int SteepSurfaceMaterial = 30;
constexpr int ModelMaterial = 16;
constexpr int ShapeBodyMaterial = 3;
constexpr int ShapeSecondMaterial = 9;
// A surface map has at least this many cells each way.
constexpr int MinSurfaceCells = 2;

constexpr GLfloat TravelBoxColour[] = {0.5f, 0.5f, 0.5f};
constexpr GLfloat KeepOutColour[] = {0.8f, 0.0f, 0.0f};

// The shapes of the tool types: file, whether it holds a second solid, placement.
struct ShapeFile {
    const char* file;
    bool secondSolid;
    // Selects the case in BuildToolShapes. 0 makes the file's z the tool axis with its lowest z at
    // the origin, 1 uses the file's y as the axis, and 2 uses z upside down with its highest z at
    // the origin.
    int placement;
};
// The row number is the shape number: BuildToolShapes compiles row i into list toolShapeLists_ +
// i, and DrawTool calls that list for the tool's type. Moving a row therefore changes which shape
// a type is drawn with.
constexpr ShapeFile ShapeFiles[GCodeGrafic::ToolShapeCount] = {
    {"custom.stl", false, 0},     {"endmill.stl", false, 1},     {"drill.stl", false, 0},
    {"ballnose.stl", true, 0},    {"vtip.stl", false, 0},        {"tslot.stl", true, 0},
    {"torus.stl", false, 0},      {"lollipop.stl", true, 0},     {"countersink.stl", true, 0},
    {"dovetail.stl", true, 0},    {"reamer.stl", false, 0},      {"tapdrill.stl", false, 1},
    {"centerdrill.stl", false, 0}, {"knife.stl", false, 2},      {"roller.stl", false, 0},
    {"beam.stl", false, 0},       {"point.stl", false, 0},       {"default.stl", false, 0},
};
constexpr const char* FallbackShape = "default.stl";

void Vertex(const GlPoint& p) { glVertex3fv(p.data()); }

void DrawOutline(const BoxOutline& o)
{
    // OpenGL does not close a line strip, so a face shows as a closed loop only if it repeats its
    // first corner at the end.
    for (const auto* face : {&o.faceA, &o.faceB}) {
        glBegin(GL_LINE_STRIP);
        for (const GlPoint& p : *face) Vertex(p);
        glEnd();
    }
    glBegin(GL_LINES);
    for (const auto& join : o.joins) {
        Vertex(join[0]);
        Vertex(join[1]);
    }
    glEnd();
}

void DrawTiles(const std::vector<TableTile>& tiles)
{
    for (const TableTile& t : tiles) {
        glBegin(GL_QUADS);
        glNormal3fv(t.normal.data());
        for (const GlPoint& p : t.corner) Vertex(p);
        glEnd();
    }
}

} // namespace

// Records the facets into the list, replacing what it held. Display lists cannot be nested, so a
// caller must let this finish before it opens a list of its own. GL_NORMALIZE is recorded too,
// because scaling such as DrawTool's would otherwise change the length of the normals and with it
// the lighting.
void GCodeGrafic::CompileFacets(const StlModel& model, GLuint list)
{
    glNewList(list, GL_COMPILE);
    glEnable(GL_NORMALIZE);
    for (const StlFacet& f : model.facets) {
        glBegin(GL_TRIANGLES);
        glNormal3fv(f.normal.data());
        for (const auto& v : f.vertex) glVertex3fv(v.data());
        glEnd();
    }
    glEndList();
}

// Common part of both STL loaders: `read` fills a fresh model, and only an Ok status leads to
// CompileFacets. After a failed read the list and stlBounds_ keep their earlier contents, so the
// caller can try the other reader on the same list, as BuildToolShapes does.
bool GCodeGrafic::LoadStl(const std::string& path, GLuint list, const std::function<StlStatus(StlModel&)>& read,
                          const char* logText, const char* operatorText)
{
    StlModel model;
    try {
        const StlStatus status = read(model);
        if (status != StlStatus::Ok) {
            // A missing file, or a file of the other layout, is for the caller to judge.
            if (status != StlStatus::NotText && status != StlStatus::CannotOpen)
                LogMessage(LogUserError, "Grafic: STL file %s %s", path.c_str(), DescribeStlStatus(status));
            return false;
        }
    } catch (const std::exception&) {
        ReportGraficFailure(logText, operatorText);
        return false;
    }
    CompileFacets(model, list);
    // A model without facets still counts as loaded, but stlBounds_ stays as it was.
    if (model.HasFacets()) stlBounds_ = model.bounds;
    return true;
}

bool GCodeGrafic::LoadStlAscii(const std::string& path, GLuint list, int solidsToSkip)
{
    // The lambda can capture by reference because LoadStl runs it before returning and does not
    // keep it.
    return LoadStl(
        path, list, [&](StlModel& model) { return ReadStlText(path, solidsToSkip, model); },
        "STLImport: Out of memory", "Grafic: out of memory to import stl");
}

bool GCodeGrafic::LoadStlRecords(const std::string& path, GLuint list)
{
    return LoadStl(
        path, list, [&](StlModel& model) { return ReadStlRecords(path, model); }, "STLimport: out of memory",
        "Grafic: out of memory importing stl");
}

bool GCodeGrafic::LoadModel(const std::string& path, bool)
{
    // Lists can only be made or deleted in a current GL context; without one the old model stays
    // as it is.
    if (!MakeCurrent()) return false;
    SceneChanged();
    // The new model replaces the old one, which is freed.
    if (modelList_ != 0) glDeleteLists(modelList_, 1);
    modelList_ = 0;
    const GLuint list = glGenLists(1);
    if (list == 0) {
        ReportGraficFailure("Grafic: Error generating model list", "Grafic: out of memory");
        return false;
    }
    // The new list reaches modelList_ only after a good read. On failure it is freed and
    // modelList_ stays 0, which DrawModel takes as nothing to draw.
    if (!LoadStlRecords(path, list)) {
        glDeleteLists(list, 1);
        return false;
    }
    modelList_ = list;
    modelBounds_ = stlBounds_;
    return true;
}

void GCodeGrafic::GetModelBounds(Point3D& min, Point3D& max) const
{
    min = {modelBounds_.min[0], modelBounds_.min[1], modelBounds_.min[2]};
    max = {modelBounds_.max[0], modelBounds_.max[1], modelBounds_.max[2]};
}

void GCodeGrafic::SetModelOffset(const Point3D& offset)
{
    modelOffset_ = {static_cast<float>(offset.x), static_cast<float>(offset.y), static_cast<float>(offset.z)};
    SceneChanged();
}

// Places the model at the current work offset plus the offset from SetModelOffset. The model's
// height is subtracted from z, so a model reaching from z 0 to 10 is lowered by 10 and its top
// lies at the offset.
void GCodeGrafic::DrawModel()
{
    if (modelList_ == 0) return;
    AxisVector offset;
    if (const MachineState* state = GetMachineState()) offset = state->GetCurrentTransformation().GetTotalOffset();
    const double x = offset[0] + modelOffset_[0];
    const double y = offset[1] + modelOffset_[1];
    const double z = offset[2] - modelBounds_.size[2] + modelOffset_[2];
    glPushMatrix();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    materials_->Select(ModelMaterial);
    // Machine X, Y, Z become GL x, z, -y. The three rotations below do the same to the vertices,
    // the last one acting first: (1, 2, 3) becomes (1, -3, 2), then (-1, -3, -2), then (1, 3, -2).
    glTranslated(x, z, -y);
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glCallList(modelList_);
    glPopMatrix();
}

void GCodeGrafic::BuildKeepOutList()
{
    keepOutList_ = glGenLists(1);
    // With the list still 0, PrepareMachineLists tries again at the next draw.
    if (keepOutList_ == 0) return;
    try {
        // The outline is computed before glNewList, so an exception from it cannot leave a list
        // open. The list name then exists but is empty, and calling it draws nothing.
        const BoxOutline outline = MakeBoxOutline(TheGeneralConfig.AtcKeepoutMin, TheGeneralConfig.AtcKeepoutMax);
        glNewList(keepOutList_, GL_COMPILE);
        glColor3fv(KeepOutColour);
        DrawOutline(outline);
        glEndList();
    } catch (const std::exception&) {
        ReportGraficFailure("out of memory to create keepout area", "Error in grafic: out of memory");
    }
}

// Fills two lists, the travel box outline at offset 0 and the table tiles at offset 1, and derives
// the far plane, pan scale and scene scale from the same ranges. Each list has its own try block,
// so a failure in one still leaves the other drawn.
void GCodeGrafic::BuildMachineLists()
{
    const MachineRanges ranges = ReadMachineRanges();
    machineLists_ = glGenLists(MachineListCount);
    machine_ = MakeMachineBox(ranges, ViewMode());
    // The view limits are set before the check for lists, so navigation gets them even when no
    // list could be made.
    nav_.farPlane = machine_.farPlane;
    nav_.panScale = machine_.panScale;
    sceneScale_ = machine_.sceneScale;
    if (machineLists_ == 0) return;
    try {
        const BoxOutline outline = MakeBoxOutline({ranges.min[0], ranges.min[1], ranges.min[2]},
                                                  {ranges.max[0], ranges.max[1], ranges.max[2]});
        glNewList(machineLists_, GL_COMPILE);
        glColor3fv(TravelBoxColour);
        DrawOutline(outline);
        glEndList();
    } catch (const std::exception&) {
        ReportGraficFailure("out of memory to create simple frame", "Error in grafic: out of memory");
    }
    try {
        const TableTiles tiles = MakeTableTiles(ranges);
        glNewList(machineLists_ + 1, GL_COMPILE);
        materials_->Select(TableMaterial);
        DrawTiles(tiles.wallXmin);
        DrawTiles(tiles.wallYmax);
        DrawTiles(tiles.floor);
        glEndList();
    } catch (const std::exception&) {
        ReportGraficFailure("Grafic: out of memory to create machinequads", "Grafic: out of memory");
    }
    lightsValid_ = false;
}

// Deletes outdated lists and builds those that are absent. Changed ranges or keep-out corners show
// up only after machineInvalid_ has been set, because an existing list is otherwise kept.
void GCodeGrafic::PrepareMachineLists()
{
    if (machineInvalid_) {
        if (keepOutList_ != 0) glDeleteLists(keepOutList_, 1);
        if (machineLists_ != 0) glDeleteLists(machineLists_, MachineListCount);
        keepOutList_ = machineLists_ = 0;
        machineInvalid_ = false;
    }
    if (TheGeneralConfig.AtcHasKeepout && keepOutList_ == 0) BuildKeepOutList();
    if (machineLists_ == 0) BuildMachineLists();
}

void GCodeGrafic::DrawMachine()
{
    // This comes before InitLights because building the machine lists changes sceneScale_ and
    // clears lightsValid_.
    PrepareMachineLists();
    InitLights();
    const bool keepOut = TheGeneralConfig.AtcHasKeepout;

    const auto drawUnlit = [](GLuint list) {
        if (list == 0) return;
        // The lists set a colour, which only shows with lighting off. Saving both attribute groups
        // keeps that colour and the lighting switch from leaking into whatever is drawn next.
        glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT);
        glDisable(GL_LIGHTING);
        glCallList(list);
        glPopAttrib();
    };
    if (TheGuiParameters.simpleMachine) {
        drawUnlit(GetMachineList(0));
        if (keepOut) drawUnlit(keepOutList_);
        return;
    }
    glPushMatrix();
    materials_->Select(TableMaterial);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (machineLists_ != 0) glCallList(GetMachineList(1));
    glDisable(GL_BLEND);
    glPopMatrix();
    if (keepOut) drawUnlit(keepOutList_);
}

// The first list holds the bare arrow mesh, the second calls it three times, once per axis with
// its own turn and material. The second refers to the first by name, so both must live equally
// long.
void GCodeGrafic::BuildCoordSystemLists()
{
    coordSysLists_ = glGenLists(CoordSysListCount);
    if (coordSysLists_ == 0) return;
    // An unreadable arrow leaves the mesh empty: nothing visible, nothing reported.
    LoadInstalledModel("arrow.stl", coordSysLists_, arrowBounds_);
    const auto& b = arrowBounds_;
    const GLfloat tx = b.min[0] - b.size[0] / 2;
    const GLfloat ty = b.min[1] - b.size[1] / 2;
    // Moves the arrow's highest z to the origin, so its body extends along GL -z, the direction
    // the turns below start from.
    const GLfloat tz = -b.max[2];
    try {
        glNewList(coordSysLists_ + 1, GL_COMPILE);
        // X: GL -z turned onto +x.
        glPushMatrix();
        glRotatef(270.0f, 0.0f, 1.0f, 0.0f);
        materials_->Select(ArrowXMaterial);
        glTranslatef(tx, ty, tz);
        glCallList(coordSysLists_);
        glPopMatrix();
        // Y: GL -z is machine +Y already.
        glPushMatrix();
        // This turn only rolls the arrow about its own length; its direction stays the same.
        glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
        materials_->Select(ArrowYMaterial);
        glTranslatef(tx, ty, tz);
        glCallList(coordSysLists_);
        glPopMatrix();
        // Z: GL -z turned onto +y.
        glPushMatrix();
        materials_->Select(ArrowZMaterial);
        glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
        glTranslatef(tx, ty, tz);
        glCallList(coordSysLists_);
        glPopMatrix();
        glEndList();
    } catch (const std::exception&) {
        ReportGraficFailure("Out of memory to create Coordsystem", "Grafic: out of memory");
    }
}

// Draws the arrows at the work frame's origin. The lists are made on first use, and the attributes
// changed here are restored at the end.
void GCodeGrafic::DrawCoordSystem()
{
    if (coordSysLists_ == 0) BuildCoordSystemLists();
    glPushMatrix();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT);
    glDisable(GL_BLEND);
    // Without the depth test the arrows stay visible through the workpiece and table. Culling then
    // has to keep the back faces from being painted over the front ones.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(workFrame_.origin[0], workFrame_.origin[2], -workFrame_.origin[1]);
    glMultMatrixf(workFrame_.matrix.data());
    if (ViewMode() != View3D) TheGuiParameters.CoordScale = TheGuiParameters.CoordScale * (1.0 / nav_.zoom) / 1.5;
    const GLdouble scale = TheGuiParameters.CoordScale;
    // The scale comes last in the code and so acts first on the vertices: it resizes the arrows
    // about their own origin without moving the frame.
    glScaled(scale, scale, scale);
    if (coordSysLists_ != 0) glCallList(coordSysLists_ + 1);
    glPopAttrib();
    glPopMatrix();
}

void GCodeGrafic::SetTransformation(const Transformation& transformation)
{
    workFrame_ = MakeWorkFrame(transformation);
    SceneChanged();
}

bool GCodeGrafic::SetSurface(int cellsX, int cellsY, const std::vector<Point3D>& points)
{
    // Clearing first means that rejected input leaves no map at all, not the previous one.
    ClearSurface();
    if (cellsX < MinSurfaceCells || cellsY < MinSurfaceCells) return false;
    // Cells are bounded by points on both sides: 2 by 3 cells need 3 * 4 = 12 points. Fewer are
    // refused, and surplus points are ignored.
    const size_t needed = static_cast<size_t>(cellsX + 1) * static_cast<size_t>(cellsY + 1);
    if (points.size() < needed) return false;
    surfaceDimX_ = cellsX;
    surfaceDimY_ = cellsY;
    surfaceData_.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(needed));
    surfaceValid_ = true;
    return true;
}

void GCodeGrafic::ClearSurface()
{
    surfaceValid_ = false;
    surfaceData_.clear();
    surfaceDimX_ = surfaceDimY_ = 0;
    SceneChanged();
}

// Draws each cell as two flat triangles, with the steep ones in their own material. The pushed
// lighting group includes the material, so the caller's material returns with glPopAttrib.
void GCodeGrafic::DrawSurface()
{
    if (!surfaceValid_) return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    // The translucent cells are tested against depth but do not write it, so solid parts in front
    // still hide them while they do not hide what is drawn behind them later.
    glDepthMask(GL_FALSE);
    glPushMatrix();
    materials_->Select(SurfaceMaterial);
    glEnable(GL_NORMALIZE);
    const int row = surfaceDimX_ + 1;
    // Points are stored row by row with x running fastest. With 2 cells in x a row has 3 points,
    // so point (1, 2) is element 1 + 2 * 3 = 7.
    const auto at = [&](int i, int j) -> const Point3D& { return surfaceData_[static_cast<size_t>(i + j * row)]; };
    const auto triangle = [](const Point3D& p0, const Point3D& p1, const Point3D& p2) {
        glBegin(GL_TRIANGLES);
        glNormal3fv(TriangleNormal(p0, p1, p2).data());
        for (const Point3D* p : {&p0, &p1, &p2}) Vertex(ToGl(p->x, p->y, p->z));
        glEnd();
    };
    for (int j = 0; j < surfaceDimY_; ++j)
        for (int i = 0; i < surfaceDimX_; ++i) {
            const Point3D& c = at(i, j);
            const Point3D& d = at(i + 1, j);
            const Point3D& e = at(i, j + 1);
            const Point3D& b = at(i + 1, j + 1);
            const bool steep = IsSteepCell(c, d, e);
            if (steep) materials_->Select(SteepSurfaceMaterial);
            // The two triangles share the diagonal from c to b, so the cell is covered without gap
            // or overlap even when its four corners are not in one plane.
            triangle(c, e, b);
            triangle(c, b, d);
            if (steep) materials_->Select(SurfaceMaterial);
        }
    glPopMatrix();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glPopAttrib();
}

// Each shape has two solid lists for its meshes and one shape list that adds material and
// placement. The shape list calls the solids by name, so the solid lists must stay alive as long
// as it is used.
void GCodeGrafic::BuildToolShapes()
{
    toolSolidLists_ = glGenLists(2 * ToolShapeCount);
    if (toolSolidLists_ == 0) ReportGraficFailure("Grafic: Error to generate Shapehelplist", "Grafic: out of memory");
    toolShapeLists_ = glGenLists(ToolShapeCount);
    if (toolShapeLists_ == 0) ReportGraficFailure("Grafic: Error to generate Shapelist", "Grafic: out of memory");
    // The entries are created even if list names ran out, so toolShapes_ has its full size either
    // way.
    toolShapes_.assign(ToolShapeCount, ToolShape{});
    if (toolSolidLists_ == 0 || toolShapeLists_ == 0) return;

    const std::string folder = GetToolsDir() + "/";
    for (int i = 0; i < ToolShapeCount; ++i) {
        const ShapeFile& shape = ShapeFiles[i];
        std::string path = folder + shape.file;
        bool second = shape.secondSolid;
        int placement = shape.placement;
        LogMessage(LogUserInfo, "ToolsShapeN %d, %s", i, path.c_str());
        // The fallback file is a single solid with its own placement, so the flags of the absent
        // file are dropped along with its path.
        if (!std::ifstream(path)) {
            LogMessage(LogUserError, "Grafic: file not found: %s", path.c_str());
            path = folder + FallbackShape;
            second = false;
            placement = 0;
        }
        // Shape i owns the names 2 * i and 2 * i + 1: shape 3 uses offsets 6 and 7.
        const GLuint solid = toolSolidLists_ + static_cast<GLuint>(2 * i);
        ToolShape& entry = toolShapes_[static_cast<size_t>(i)];
        entry.index = i;
        // The text reader goes first; if it fails, the record reader fills the same list. Both
        // must be done before glNewList below, since loading compiles a list itself.
        if (LoadStlAscii(path, solid, 0) || LoadStlRecords(path, solid)) entry.size1 = stlBounds_.size;
        if (second && LoadStlAscii(path, solid + 1, 1)) entry.size2 = stlBounds_.size;
        entry.placement = placement;
        try {
            // The placement takes the bounds the reader left last.
            const StlBounds& b = stlBounds_;
            glNewList(toolShapeLists_ + static_cast<GLuint>(i), GL_COMPILE);
            glPushMatrix();
            materials_->Select(ShapeBodyMaterial);
            switch (placement) {
            case 0:
                glRotatef(270.0f, 1.0f, 0.0f, 0.0f);
                // Half the size minus the maximum is minus the centre: for 2 to 8 it gives 3 - 8 =
                // -5. The last term lifts the lowest z to 0, the point DrawTool puts at the tool
                // position.
                glTranslatef(b.size[0] / 2 - b.max[0], b.size[1] / 2 - b.max[1], -b.min[2]);
                break;
            case 1:
                glTranslatef(b.size[0] / 2 - b.max[0], -b.min[1], b.size[2] / 2 - b.max[2]);
                break;
            case 2:
                glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
                glTranslatef(b.size[0] / 2 - b.max[0], b.size[1] / 2 - b.max[1], -b.max[2]);
                break;
            default:
                break;
            }
            glCallList(solid);
            glPopMatrix();
            if (second) {
                glPushMatrix();
                materials_->Select(ShapeSecondMaterial);
                glCallList(solid + 1);
                glPopMatrix();
            }
            glEndList();
        } catch (const std::exception&) {
            ReportGraficFailure("Grafic: out of memory to create Toolshapes", "Grafic: out of memory");
        }
    }
}
