#pragma once

// GCodeGrafic, the 3D view: an OpenGL canvas that shows the machine (its travel box as a
// wireframe or as a tiled table, the tool changer's keep-out box), the work coordinate
// system, the previewed tool path of the loaded program, the live path of the running
// machine, an optional surface height map and an optional workpiece model; while nothing
// has been previewed or moved it shows the swinging logo. It is at the same time a
// FrontEnd: the target of the interpreter during a preview rebuild, which fills its
// per-tool path lists (vertex buffer objects, drawn as display lists would be).
//
// It is drawn with the fixed-function pipeline, only from the application's idle handler
// (OnIdle, paced by the duration of the last frame), and only when something it shows
// has changed since the last frame (the path, the live path, the tool, the view, the
// size, the settings it draws with; a paint of the canvas counts) or moves by itself
// (the swinging logo, the turning tool); its paint handler draws nothing.
// Static geometry is built once: the path into buffer objects, the rest into display
// lists. The view may be the child of any
// window: the window that creates it binds its events (ConnectEvents) and calls OnIdle
// from the idle handler; the application calls EnableGraphicRendering once its start-up
// is done.
//
// Coordinates: the view draws in machine coordinates; a machine point (X, Y, Z) is the GL
// point (X, Z, -Y). Boxes and centres kept "Y mirrored" hold (X, -Y, Z).
//
// Failures are logged with the word 0x11 and texts that begin "Grafic: " and told to the
// operator through the message list (Print).
//
// Threads: everything runs on the GUI thread, with the canvas's GL context made current
// before each frame; nothing is locked. Only the ToolPathView calls may come from a
// machine's worker thread: they are handed over to the GUI thread. During a preview build
// the builder's work per move runs on a thread of the view's own (PreviewFeed); what
// reads or changes the builder or the path lists meanwhile waits for it first.

#include "machine/FrontEnd.h"
#include "machine/ToolPathView.h"
#include "view3d/GcgMaterial.h"
#include "view3d/GcgToolPath.h"
#include "view3d/GlPathPen.h"
#include "view3d/IdlePacing.h"
#include "view3d/PreviewFeed.h"
#include "view3d/SceneGeometry.h"
#include "view3d/StlReader.h"
#include "view3d/ToolPathBuilder.h"
#include "view3d/ViewNavigation.h"

#include <wx/colour.h>
#include <wx/glcanvas.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Transformation;
class wxMenuEvent;

// One of the 18 tool shapes: its number, the sizes of its solids as loaded and how it is
// placed on the tool axis.
struct ToolShape {
    int index = 0;
    std::array<float, 3> size1{};
    std::array<float, 3> size2{};
    int placement = 0;
};

class GCodeGrafic : public wxGLCanvas, public FrontEnd, public ToolPathView {
public:
    // The menu ids of the view menu.
    static constexpr int MenuView3D = 2001;
    static constexpr int MenuViewTop = 2002;
    static constexpr int MenuViewRight = 2003;
    static constexpr int MenuViewFront = 2004;
    static constexpr int MenuMachine = 2008;
    static constexpr int MenuSimpleMachine = 2009;
    // Display lists of one kind.
    static constexpr int ToolShapeCount = ViewToolList::ShapeCount;
    static constexpr int MachineListCount = 2;
    static constexpr int CoordSysListCount = 2;

    // Creates the canvas on the parent with the attribute list; the canvas always repaints
    // whole on resize and is named "GLCanvas" (style and name are not used). The GL context
    // is made at once; the palette and the live path too.
    GCodeGrafic(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                const wxString& name, const wxGLAttributes& attributes);
    ~GCodeGrafic() override;
    GCodeGrafic(const GCodeGrafic&) = delete;
    GCodeGrafic& operator=(const GCodeGrafic&) = delete;

    // The attribute list of the main window's view: RGBA, double buffering, at least 8 bits
    // of red, green, blue and alpha, a 16-bit depth buffer, no stencil buffer; on a display
    // that offers no such visual, the first of the fallbacks that it supports: the same
    // without the alpha and stencil demands, then the toolkit's default visual.
    static wxGLAttributes MainAttributes();
    // The lists in the order they are tried, and the choice among them by a check of the
    // display (wxGLCanvas::IsDisplaySupported for the real one); when the display supports
    // none, the last.
    static std::vector<wxGLAttributes> AttributeCandidates();
    static wxGLAttributes ChooseAttributes(const std::function<bool(const wxGLAttributes&)>& supported);

    // Binds paint, size, erase, mouse and key events of the canvas to its handlers.
    void ConnectEvents();

    // Lets frames be drawn; until then Render presents empty frames. Called once by the
    // application when its start-up is done.
    static void EnableGraphicRendering();
    static bool IsGraphicRenderingEnabled();

    // One idle step: draws a frame when something shown changed since the last frame (or
    // moves by itself) and the last one's duration allows. Called by the application's
    // idle handler. A large path is drawn in slices of about PathSliceMs, one a step, so
    // that the window answers meanwhile: true while a frame waits for its next slice (the
    // caller asks for another idle step at once).
    bool OnIdle();
    // Draws one frame whole (a frame begun in slices is finished).
    void Render();
    // The time one idle step spends drawing the path, ms.
    static constexpr std::int64_t PathSliceMs = 20;
    // The path is drawn in parts of this many vertices, the clock read after each. A
    // slice ends after the part that reaches its time: in a process's first frame of a
    // large path (memory the renderer takes fresh) a part of 8,192 costs about 10 ms, on
    // a busy machine three times that.
    static constexpr size_t PathPartVertices = 8192;
    // A frame waits for its next slice.
    bool IsFramePending() const { return pathFrame_.pending; }
    // The frames presented so far (logo and normal scenes).
    std::uint64_t GetFrameCount() const { return framesPresented_; }

    // Shows or hides the preview lists of a tool; true when a list belongs to it.
    bool ShowToolPaths(int tool, bool visible);
    // Deletes the path lists, the machine lists and the keep-out list (the machine is
    // rebuilt at the next frame).
    void ClearPathLists();
    // ClearPathLists, then the logo, arrow and tool shape lists.
    void DeleteDisplayLists();

    // The scene objects.
    // Takes over the work coordinate system of a transformation (origin and axes).
    void SetTransformation(const Transformation& transformation);
    // Shows a surface height map of cellsX x cellsY cells: (cellsX + 1) x (cellsY + 1)
    // grid points (machine X, Y and height Z), X running fastest. False, and no map, when
    // a count is below 2 or there are too few points.
    bool SetSurface(int cellsX, int cellsY, const std::vector<Point3D>& points);
    void ClearSurface();
    // The machine lists are rebuilt at the next frame (after configuration changes).
    void InvalidateMachineModel()
    {
        machineInvalid_ = true;
        SceneChanged();
    }

    // The workpiece model: a record STL file drawn under the work origin. A new model
    // replaces (and frees) the previous one; false when the file cannot be read, which
    // leaves no model. The flag is not used.
    bool LoadModel(const std::string& path, bool flag);
    void GetModelBounds(Point3D& min, Point3D& max) const;
    void SetModelOffset(const Point3D& offset);

    // STL readers: compile a file's facets into the display list `list` and leave the
    // bounds in GetLastStlBounds. The text reader reads the solid after `solidsToSkip`;
    // both return false, compile nothing and leave the bounds when the file cannot be
    // read in their layout (the failure is logged).
    bool LoadStlAscii(const std::string& path, GLuint list, int solidsToSkip);
    bool LoadStlRecords(const std::string& path, GLuint list);
    const StlBounds& GetLastStlBounds() const { return stlBounds_; }

    // The live path: a machine position (all nine axes) at every display refresh;
    // notRunning: no program runs. Unchanged positions are ignored.
    void NewToolPath(const AxisVector& position, bool notRunning);
    // Restarts the live path at the machine's current position.
    void ClearToolPath();
    // Where the tool is drawn (machine coordinates).
    void SetToolPosition(const AxisVector& position)
    {
        if (position.Equals(toolPos_)) return;
        toolPos_ = position;
        SceneChanged();
    }
    const AxisVector& GetToolPosition() const { return toolPos_; }
    // Shows the tool where the motion of a program line (1-based) starts in the last
    // preview; a line outside the preview changes nothing.
    void SetToolOnCursor(int line);
    // Rebuilds the view's tool list from the tool table (after it changed).
    void UpdateToolList();

    // ToolPathView. The current tool becomes `tool`; during a preview build its section
    // gets a display list of its own. From another thread: handed to the GUI thread.
    void ToolChange(int tool) override;
    // The direction of the selected tool's axis.
    void SetToolGeometry(const Point3D& direction) override;
    const Point3D& GetToolGeometry() const { return toolGeometry_; }

    // The preview's settings and results (see ToolPathBuilder).
    // During a build each waits for the builder's thread first.
    void AdaptResolutionToFileSize(const std::string& path)
    {
        feed_.Settle();
        builder_.AdaptResolutionToFileSize(path);
    }
    void SetLineCount(int lines)
    {
        feed_.Settle();
        builder_.SetLineCount(lines);
    }
    void MarkTool(int tool)
    {
        feed_.Settle();
        builder_.MarkTool(tool);
    }
    void GetExtents(Point3D& min, Point3D& max) const
    {
        feed_.Settle();
        builder_.GetExtents(min, max);
    }
    double GetTotalTime() const
    {
        feed_.Settle();
        return builder_.GetTotalTime();
    }

    // The view menu (right double click) and its commands.
    void ShowViewMenu();
    void OnViewMenu(wxCommandEvent& event);

    // The palette for dialogs: the number of materials and the swatch of entry i (material
    // i + 1; an index out of range gives entry 0).
    int GetMaterialCount() const { return materials_->GetCount(); }
    wxColour GetMaterialColour(int i) const;
    const GcgMaterial& GetMaterials() const { return *materials_; }

    // A frame has been presented.
    bool IsReady() const { return firstFrameDrawn_; }
    // No build runs, no frame is being drawn, the last frame drawn shows the scene as it
    // is (nothing changed in it since) and needs no successor unless its inputs change
    // (nothing turns in it).
    bool IsPictureStanding() const
    {
        return !builder_.IsBuilding() && !pathFrame_.pending && drawnInputs_ &&
               drawnInputs_->revision == sceneRevision_ && !IsAnimated(*drawnInputs_);
    }
    // Duration of the last normal frame, milliseconds.
    std::int64_t GetRenderTime() const { return pacing_.GetLastRenderTime(); }

    // FrontEnd: the preview rebuild. StartProgram clears the old path and the live path
    // and begins a build; EndProgram ends it, centres the view's turn on the new path and
    // lets the frames show it. The rest goes to the builder.
    void StartProgram(const std::string& fileName) override;
    void EndProgram() override;
    // A program was loaded: the next frame shows its path about its centre, framed to
    // fill the view (the machine box no longer sets the scale).
    void FrameProgram();
    // The calls of a build go to the feed (PreviewFeed), which runs the builder's work
    // on a thread of its own.
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) override
    {
        feed_.AddLine(target, feed, rapid, condition, keepC);
    }
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                bool clockwise) override
    {
        feed_.AddArc(target, centre, feed, normalAxis, clockwise);
    }
    void AddCmd(const CommandWord& word) override { feed_.AddCmd(word); }
    void SetViewFlag(bool flag) override { feed_.SetViewFlag(flag); }
    void BeginRadiusComp() override { feed_.BeginRadiusComp(); }
    void AddProgrammedLine(const AxisVector& target) override { feed_.AddProgrammedLine(target); }
    void AddProgrammedArc(const AxisVector& target, const Point3D& centre, int normalAxis, bool clockwise) override
    {
        feed_.AddProgrammedArc(target, centre, normalAxis, clockwise);
    }
    void SetLine(std::int32_t line) override { feed_.SetLine(line); }
    void SetMachineState(MachineState* view) override;
    // The end of the last previewed move, machine coordinates.
    AxisVector GetPosition() override { return feed_.GetPosition(); }
    // Builds run on two threads when the machine has a processor for each (default);
    // off, the builder is called directly.
    void SetTwoThreadBuild(bool on) { feed_.SetTwoThreads(on); }
    // Runs every few milliseconds while a build waits for its second thread, and between
    // the steps of closing a path list (the window's turns to process events); the
    // view's GL context is made current again after it. Empty: none.
    void SetBuildWaitHook(std::function<void()> hook)
    {
        std::function<void()> turn;
        if (hook)
            turn = [this, hook = std::move(hook)] {
                hook();
                MakeCurrent();
            };
        feed_.SetWaitHook(turn);
        pathPen_.SetCloseHook(turn);
    }

    // What the frames and the mouse steps work with, for the window's tests.
    using Clock = std::function<std::int64_t()>;
    // Milliseconds of a monotonic clock; the view's idle pacing and frame times read it.
    void SetClock(Clock clock);
    const ViewNavigation& GetNavigation() const { return nav_; }
    ViewNavigation& GetNavigation() { return nav_; }
    const IdlePacing& GetPacing() const { return pacing_; }
    const MachineBox& GetMachineBox() const { return machine_; }
    const LightSet& GetLights() const { return lights_; }
    const WorkFrame& GetWorkFrame() const { return workFrame_; }
    bool IsLogoShown() const { return logoShown_; }
    bool IsPathComplete() const { return pathComplete_; }
    const GcgToolPath& GetLivePath() const { return *livePath_; }
    const std::vector<ListRecord>& GetPathLists() const
    {
        feed_.Settle();
        return builder_.GetPathLists();
    }
    // Draws one list of the path as a frame does (without its material).
    void CallPathList(unsigned id) const
    {
        feed_.Settle();
        pathPen_.CallList(id);
    }
    // The pen the path lists are kept with (settled first).
    GlPathPen& GetPathPen()
    {
        feed_.Settle();
        return pathPen_;
    }
    const ToolPathBuilder& GetBuilder() const
    {
        feed_.Settle();
        return builder_;
    }
    GLuint GetToolShapeList(int i) const { return toolShapeLists_ ? toolShapeLists_ + static_cast<GLuint>(i) : 0; }
    const std::vector<ToolShape>& GetToolShapes() const { return toolShapes_; }
    GLuint GetLogoList() const { return logoList_; }
    GLuint GetModelList() const { return modelList_; }
    const std::array<float, 3>& GetModelOffset() const { return modelOffset_; }
    // The machine lists: [0] the travel box wireframe, [1] the table tiles.
    GLuint GetMachineList(int i) const { return machineLists_ ? machineLists_ + static_cast<GLuint>(i) : 0; }
    GLuint GetKeepOutList() const { return keepOutList_; }
    // The coordinate system lists: [0] the arrow mesh, [1] the three arrows.
    GLuint GetCoordSysList(int i) const { return coordSysLists_ ? coordSysLists_ + static_cast<GLuint>(i) : 0; }
    const StlBounds& GetLogoBounds() const { return logoBounds_; }
    const StlBounds& GetArrowBounds() const { return arrowBounds_; }
    const std::array<float, 3>& GetPathCenter() const { return pathCenter_; }
    // Makes the GL context current; false when the canvas cannot take it.
    bool MakeCurrent();

private:
    // Event handlers (ConnectEvents).
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);

    // Frame parts.
    void SetupGL();
    void InitLights();
    void ApplyLights();
    // The frustum of the 3D view or an empty scene, else the orthographic projection.
    void SetProjection();
    // The logo and arrow come from the STL folder into a new list: text form first, then
    // the record form. False (and the list left empty) when neither reads it.
    bool LoadInstalledModel(const std::string& fileName, GLuint list, StlBounds& bounds);
    // Begins a frame: false when it was drawn whole already (or nothing was drawn);
    // true when the normal scene waits for its path (DrawPathSlice).
    bool BeginFrame();
    void DrawLogoScene();
    // The normal scene up to its path (the machine, the coordinate system, the live
    // path), then the path lists in slices of `budgetMs` (negative: all of it), then the
    // rest (the tool, the model, the surface) and the frame is presented.
    void BeginNormalScene();
    void DrawPathSlice(std::int64_t budgetMs);
    void FinishNormalScene();
    // Leaves a frame begun in slices, restoring what it left on OpenGL's stacks.
    void AbandonPathFrame();
    void DrawMachine();
    // Rebuilds the machine and keep-out lists where they are missing or invalid.
    void PrepareMachineLists();
    void BuildMachineLists();
    void BuildKeepOutList();
    void DrawCoordSystem();
    void BuildCoordSystemLists();
    void DrawSurface();
    void DrawModel();
    void BuildToolShapes();
    // The current tool at toolPos_: its shape, scaled, turned with the spindle or the
    // knife; on a foam cutter the wire between its ends.
    void DrawTool();
    // No preview has completed, the live path is empty and no preview was ever started.
    bool IsEmptyScene() const;
    // What a frame depends on beside the view's own scene: taken at every idle step and
    // compared with what the last presented frame was drawn with.
    struct FrameInputs {
        std::uint64_t revision = 0; // of what the view changes itself (SceneChanged)
        int width = 0;
        int height = 0;
        int viewMode = 0;
        bool showMachine = false;
        bool simpleMachine = false;
        bool showCoordSys = false;
        bool showMainObject = false;
        bool pathHidden = false; // while the machine is busy and frames are slow
        int machineType = 0;
        bool keepOut = false;
        double wireLength = 0.0;
        bool knife = false;
        int spindle = IdlePacing::SpindleOff; // of the tool drawn
        std::array<double, 3> modelOffset{};  // the work offset the model stands at
        ViewNavigation nav;
        bool operator==(const FrameInputs&) const = default;
    };
    FrameInputs TakeFrameInputs() const;
    // Something the view shows changed: the next idle step draws a frame.
    void SceneChanged() { ++sceneRevision_; }
    // A frame has been presented with what it showed (taken when it was begun).
    void FramePresented(const FrameInputs& inputs);
    // Lets the renderer give back what it keeps of the last frame (called once the picture
    // stands unchanged).
    void ReleaseFrameMemory();
    // The scene moves by itself: the frames before the first, the swinging logo, a
    // turning tool.
    bool IsAnimated(const FrameInputs& inputs) const;
    // The spindle state the tool is drawn with (off when no tool is drawn).
    int DrawnSpindle() const;
    int ViewMode() const;
    // Reads a file with `read` and compiles its facets into the list; the texts report an
    // allocation failure.
    bool LoadStl(const std::string& path, GLuint list, const std::function<StlStatus(StlModel&)>& read,
                 const char* logText, const char* operatorText);
    static void CompileFacets(const StlModel& model, GLuint list);
    std::int64_t Now() const { return clock_(); }

    std::unique_ptr<wxGLContext> glContext_;
    Clock clock_;
    // The preview: the builder draws into the path lists (buffer objects) with the pen.
    GlPathPen pathPen_;
    ToolPathBuilder builder_{pathPen_};
    // Runs the builder on a thread of its own during a build; mutable so that the getters
    // can wait for it.
    mutable PreviewFeed feed_{builder_};
    bool pathComplete_ = false;
    bool firstFrameDrawn_ = false;
    // A frame was presented since the renderer last let its memory go; the idle step that
    // first found its picture unchanged (ms, -1 before).
    bool rendererHoldsFrame_ = false;
    std::int64_t standingSince_ = -1;
    // How long a picture stands unchanged before the renderer lets its memory go, ms.
    static constexpr std::int64_t FrameMemoryReleaseMs = 1000;
    // Frames of one depth clear that let the renderer's scenes go (more than it keeps).
    static constexpr int FrameMemoryReleaseRounds = 8;
    std::uint64_t sceneRevision_ = 0;
    std::uint64_t framesPresented_ = 0;
    // What the last presented frame was drawn with; none before the first.
    std::optional<FrameInputs> drawnInputs_;
    // A normal frame whose path lists are drawn in slices.
    struct PathFrame {
        bool pending = false;
        FrameInputs inputs;       // what it is drawn with (once its view is set)
        bool busy = false;        // the machine was busy when it began
        bool drawPath = false;    // the path lists are drawn in it
        bool drumTurned = false;  // the drum's turn is pushed on the matrix stack
        size_t record = 0;        // the path list drawn next
        GlPathPen::DrawCursor cursor;
        std::int64_t work = 0;    // ms spent in its slices before the current one
        std::int64_t sliceStart = 0;
        bool inSlice = false;     // a slice has begun and not ended
        bool sliced = false;      // a slice ended before the frame
    };
    PathFrame pathFrame_;
    bool renderPrimed_ = false;
    // A step before the first picture (the priming, the tool shapes) was taken: the next
    // idle step follows at once.
    bool firstStepFollows_ = false;
    bool logoShown_ = false;
    // The travel box (machineMin, machineMax, machineSize, machineCenter, machineDiagonal)
    // and the scales that follow from it.
    MachineBox machine_;
    float sceneScale_ = 0.0f;
    // The workpiece model.
    StlBounds modelBounds_;
    std::array<float, 3> modelOffset_{};
    GLuint modelList_ = 0;
    // The next reset frames the path (FrameProgram).
    bool frameAsked_ = false;
    // The box of the preview path, machine axes.
    std::array<float, 3> pathMin_{};
    std::array<float, 3> pathMax_{};
    std::array<float, 3> pathSize_{};
    std::array<float, 3> pathCenter_{};
    // Projection, turn, pan and zoom.
    ViewNavigation nav_;
    WorkFrame workFrame_;
    LightSet lights_{};
    bool lightsValid_ = false;
    GLuint toolShapeLists_ = 0; // 18 lists: shape i placed and coloured
    GLuint toolSolidLists_ = 0; // 36 lists: solids 2i and 2i + 1 of shape i
    std::unique_ptr<GcgMaterial> materials_;
    std::unique_ptr<GcgToolPath> livePath_;
    std::vector<ToolShape> toolShapes_;
    AxisVector toolPos_;
    AxisVector lastLivePos_;
    Point3D toolGeometry_{0.0, 0.0, 1.0};
    // The foam wire's colour.
    static constexpr GlColour WireColour{0.6f, 0.6f, 0.6f};
    // Idle pacing, spindle turn and logo swing.
    IdlePacing pacing_;
    std::int64_t maxIdleRenderTime_ = 0;
    GLuint keepOutList_ = 0;
    GLuint machineLists_ = 0; // 2 lists
    bool machineInvalid_ = true;
    bool surfaceValid_ = false;
    int surfaceDimX_ = 0;
    int surfaceDimY_ = 0;
    std::vector<Point3D> surfaceData_;
    int logoMaterial_ = 1;
    GLuint logoList_ = 0;
    StlBounds logoBounds_;
    GLuint coordSysLists_ = 0; // 2 lists
    StlBounds arrowBounds_;
    // The bounds left by the last successful STL read.
    StlBounds stlBounds_;

    static bool graphicsEnabled_;
};

// The view of the main window, or null.
extern GCodeGrafic* TheGCodeGrafic;
