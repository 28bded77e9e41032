// The canvas: construction, events, the idle step, the frame and the lights.
#include "view3d/GCodeGrafic.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "core/ParaFile.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "machine/Transformation.h"
#include "platform/HeapReuse.h"
#include "view3d/GraficLog.h"

#include <wx/dcclient.h>
#include <wx/intl.h>

#include <malloc.h>

#include <chrono>
#include <utility>

GCodeGrafic* TheGCodeGrafic = nullptr;
bool GCodeGrafic::graphicsEnabled_ = false;

namespace {

// The logo's field of view, degrees.
constexpr float LogoFieldOfView = 50.0f;
// The coordinate arrows are scaled by the field of view over this, times 2.5 and the
// scene scale.
constexpr float CoordScaleFieldOfView = 179.0f;
constexpr float CoordScaleFactor = 2.5f;
// Lights switched per frame: 0 and 6 for the logo and an empty path, 0, 1 and 2 otherwise.
constexpr int LightAmbient = 0;
constexpr int LightMachine = 1;
constexpr int LightPath = 2;
constexpr int LightLogo = 6;
constexpr int LightSpare = 7;

std::int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LoadMatrix(const Matrix4& m) { glLoadMatrixd(m.data()); }

} // namespace

GCodeGrafic::GCodeGrafic(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long,
                         const wxString&, const wxGLAttributes& attributes)
    : wxGLCanvas(parent, attributes, id, position, size, wxFULL_REPAINT_ON_RESIZE, "GLCanvas"),
      clock_(&SteadyMilliseconds), pacing_(SteadyMilliseconds())
{
    // The process builds and draws large paths again and again: the heap keeps what a
    // build or a frame freed for the next one (the view gives it back once its picture
    // stands, ReleaseFrameMemory). Once for the process.
    static const bool heapKept = KeepFreedMemoryForReuse();
    (void)heapKept;
    glContext_ = std::make_unique<wxGLContext>(this);
    materials_ = std::make_unique<GcgMaterial>();
    livePath_ = std::make_unique<GcgToolPath>();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!HasMaterialPalette()) InstallMaterialPalette(materials_.get());
    if (MachineState* state = ActiveMachineState.load()) {
        const AxisVector p = state->GetPosition();
        toolPos_[0] = p[0];
        toolPos_[1] = p[1];
        toolPos_[2] = p[2];
    }
    if (!GetParaInt(DealerFile, "Logo_color", logoMaterial_)) logoMaterial_ = 1;
    UpdateToolList();
    ToolChange(0);
    SetToolPosition(toolPos_);
}

GCodeGrafic::~GCodeGrafic()
{
    if (GetMaterialPalette() == materials_.get()) InstallMaterialPalette(nullptr);
    if (TheGCodeGrafic == this) TheGCodeGrafic = nullptr;
    // The lists live in the context: make it current to delete them.
    if (glContext_ && MakeCurrent()) DeleteDisplayLists();
}

std::vector<wxGLAttributes> GCodeGrafic::AttributeCandidates()
{
    std::vector<wxGLAttributes> lists(3);
    lists[0].PlatformDefaults().RGBA().DoubleBuffer().MinRGBA(8, 8, 8, 8).Depth(16).Stencil(0).EndList();
    // A display without an alpha channel in its visuals still gets a view.
    lists[1].PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
    // And one without a double-buffered 16-bit depth visual the toolkit's default.
    lists[2].PlatformDefaults().Defaults().EndList();
    return lists;
}

wxGLAttributes GCodeGrafic::ChooseAttributes(const std::function<bool(const wxGLAttributes&)>& supported)
{
    std::vector<wxGLAttributes> lists = AttributeCandidates();
    for (size_t i = 0; i + 1 < lists.size(); ++i)
        if (supported(lists[i])) return lists[i];
    return lists.back();
}

wxGLAttributes GCodeGrafic::MainAttributes()
{
    return ChooseAttributes([](const wxGLAttributes& list) { return wxGLCanvas::IsDisplaySupported(list); });
}

void GCodeGrafic::SetClock(Clock clock)
{
    clock_ = clock ? std::move(clock) : Clock(&SteadyMilliseconds);
    pacing_ = IdlePacing(Now());
}

bool GCodeGrafic::MakeCurrent()
{
    // Whoever takes the context works with it: a frame drawn in slices is left.
    AbandonPathFrame();
    return glContext_ && SetCurrent(*glContext_);
}

void GCodeGrafic::ConnectEvents()
{
    Bind(wxEVT_PAINT, &GCodeGrafic::OnPaint, this);
    Bind(wxEVT_SIZE, &GCodeGrafic::OnSize, this);
    Bind(wxEVT_ERASE_BACKGROUND, &GCodeGrafic::OnEraseBackground, this);
    Bind(wxEVT_MOTION, &GCodeGrafic::OnMouseMove, this);
    for (const auto type : {wxEVT_LEFT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_RIGHT_DOWN})
        Bind(type, &GCodeGrafic::OnMouseDown, this);
    for (const auto type : {wxEVT_LEFT_UP, wxEVT_MIDDLE_UP, wxEVT_RIGHT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DCLICK})
        Bind(type, &GCodeGrafic::OnMouseUp, this);
    Bind(wxEVT_MOUSEWHEEL, &GCodeGrafic::OnMouseWheel, this);
    Bind(wxEVT_KEY_DOWN, &GCodeGrafic::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &GCodeGrafic::OnKeyUp, this);
    Bind(wxEVT_MENU, &GCodeGrafic::OnViewMenu, this, MenuView3D, MenuSimpleMachine);
}

void GCodeGrafic::EnableGraphicRendering() { graphicsEnabled_ = true; }
bool GCodeGrafic::IsGraphicRenderingEnabled() { return graphicsEnabled_; }

void GCodeGrafic::OnPaint(wxPaintEvent&)
{
    // Frames are drawn by the idle step; the paint only validates the window and asks for
    // a frame (what was shown may have been covered).
    wxPaintDC dc(this);
    SceneChanged();
}

void GCodeGrafic::OnSize(wxSizeEvent& event)
{
    Refresh(true);
    SceneChanged();
    event.Skip();
}

void GCodeGrafic::OnEraseBackground(wxEraseEvent&) {}
void GCodeGrafic::OnKeyDown(wxKeyEvent& event) { event.Skip(); }
void GCodeGrafic::OnKeyUp(wxKeyEvent& event) { event.Skip(); }

int GCodeGrafic::ViewMode() const { return TheGuiParameters.ViewMode; }

wxColour GCodeGrafic::GetMaterialColour(int i) const
{
    const RgbColour c = materials_->GetColour(i);
    return wxColour(c.red, c.green, c.blue, c.alpha);
}

bool GCodeGrafic::OnIdle()
{
    // While a build runs (the window takes its turns while the build waits) nothing is
    // drawn; an unchanged picture is not drawn again.
    if (builder_.IsBuilding()) return false;
    // A frame begun at an earlier step draws its next slice of the path.
    if (pathFrame_.pending) {
        DrawPathSlice(PathSliceMs);
        return pathFrame_.pending;
    }
    const FrameInputs inputs = TakeFrameInputs();
    if (!IsAnimated(inputs) && drawnInputs_ && *drawnInputs_ == inputs) {
        if (rendererHoldsFrame_) {
            // The picture stands from the first step that finds it unchanged.
            const std::int64_t now = Now();
            if (standingSince_ < 0) standingSince_ = now;
            if (now - standingSince_ >= FrameMemoryReleaseMs) ReleaseFrameMemory();
        }
        return false;
    }
    if (!pacing_.Step(Now())) return false;
    // The steps that prepare the first picture ask for the next step at once, rather than
    // waiting for an event of the window or the poll to bring it (a frame drawn whole
    // elsewhere may have prepared it meanwhile: only this step's preparing counts).
    firstStepFollows_ = false;
    if (BeginFrame()) DrawPathSlice(PathSliceMs);
    return pathFrame_.pending || firstStepFollows_;
}

void GCodeGrafic::ReleaseFrameMemory()
{
    rendererHoldsFrame_ = false;
    if (!MakeCurrent()) return;
    // The software renderer bins the primitives of a frame for its threads into scenes of
    // a bounded size (a large path fills several) and keeps a scene's bins until it takes
    // that scene for new work, always the first one that is free: for a large path tens of
    // megabytes, which an unchanged picture would hold for as long as it stands. Frames of
    // one depth clear (which the next frame clears anyway), each sent off while the one
    // before is still being cleared, take the scenes one after the other, and what they
    // held goes back to the system (a few milliseconds, once the picture has stood a while).
    // Which scenes they reach is a matter of timing: the first is always taken, the others
    // only while the clear before is still running (nearly always, but not guaranteed).
    glPushAttrib(GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    for (int i = 0; i < FrameMemoryReleaseRounds; ++i) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glFlush();
    }
    glPopAttrib();
    glFinish();
    malloc_trim(0);
}

GCodeGrafic::FrameInputs GCodeGrafic::TakeFrameInputs() const
{
    FrameInputs inputs;
    inputs.revision = sceneRevision_;
    const wxSize size = GetClientSize();
    inputs.width = size.x;
    inputs.height = size.y;
    const GuiParameters& gui = TheGuiParameters;
    inputs.viewMode = gui.ViewMode;
    inputs.showMachine = gui.ShowMachine;
    inputs.simpleMachine = gui.simpleMachine;
    inputs.showCoordSys = gui.ShowCoordSys;
    inputs.showMainObject = gui.ShowMainObject;
    BackEnd* backEnd = ActiveBackEnd.load();
    inputs.pathHidden = backEnd != nullptr && backEnd->IsBusy() && maxIdleRenderTime_ > gui.RefreshCut;
    inputs.machineType = TheGeneralConfig.MachineType;
    inputs.keepOut = TheGeneralConfig.AtcHasKeepout;
    inputs.wireLength = TheGeneralConfig.FoamWireLen;
    const MachineState* state = GetMachineState();
    inputs.knife = IsTangentialTool();
    inputs.spindle = DrawnSpindle();
    if (modelList_ != 0 && state != nullptr) {
        const AxisVector offset = state->GetCurrentTransformation().GetTotalOffset();
        inputs.modelOffset = {offset[0], offset[1], offset[2]};
    }
    inputs.nav = nav_;
    return inputs;
}

bool GCodeGrafic::IsAnimated(const FrameInputs& inputs) const
{
    if (!graphicsEnabled_ || !firstFrameDrawn_) return true;
    if (!pathComplete_ && !livePath_->HasPoints()) return true;
    return inputs.spindle != IdlePacing::SpindleOff;
}

void GCodeGrafic::FramePresented(const FrameInputs& inputs)
{
    rendererHoldsFrame_ = true;
    standingSince_ = -1;
    firstFrameDrawn_ = true;
    ++framesPresented_;
    drawnInputs_ = inputs;
}

bool GCodeGrafic::IsEmptyScene() const
{
    return !pathComplete_ && !livePath_->HasPoints() && !builder_.IsProgramStarted();
}

bool GCodeGrafic::ShowToolPaths(int tool, bool visible)
{
    feed_.Settle();
    SceneChanged();
    return builder_.ShowToolPaths(tool, visible);
}

void GCodeGrafic::ClearPathLists()
{
    AbandonPathFrame();
    feed_.Settle();
    SceneChanged();
    builder_.ClearPathLists();
    pathComplete_ = false;
    nav_.farExtra = 0.0f;
    if (machineLists_ != 0) glDeleteLists(machineLists_, MachineListCount);
    if (keepOutList_ != 0) glDeleteLists(keepOutList_, 1);
    machineLists_ = keepOutList_ = 0;
}

void GCodeGrafic::DeleteDisplayLists()
{
    ClearPathLists();
    pathPen_.FreeSpareBuffers();
    const auto drop = [](GLuint& list, GLsizei count) {
        if (list != 0) glDeleteLists(list, count);
        list = 0;
    };
    drop(logoList_, 1);
    drop(coordSysLists_, CoordSysListCount);
    drop(toolSolidLists_, 2 * ToolShapeCount);
    drop(toolShapeLists_, ToolShapeCount);
    drop(modelList_, 1);
}

void GCodeGrafic::InitLights()
{
    if (lightsValid_) return;
    LightPlaces places;
    places.machineMax = machine_.max;
    places.machineSize = machine_.size;
    places.pathMax = pathMax_;
    places.pathSize = pathSize_;
    places.logoMax = logoBounds_.max;
    places.logoSize = logoBounds_.size;
    lights_ = MakeLights(places);
    lightsValid_ = true;
}

void GCodeGrafic::ApplyLights()
{
    for (int i = 0; i < LightCount; ++i) {
        const GLenum light = static_cast<GLenum>(GL_LIGHT0 + i);
        const LightSource& l = lights_[static_cast<size_t>(i)];
        glDisable(light);
        if (!l.enabled) continue;
        glLightfv(light, GL_POSITION, l.position.data());
        glLightfv(light, GL_AMBIENT, l.ambient.data());
        glLightfv(light, GL_DIFFUSE, l.diffuse.data());
        glLightfv(light, GL_SPECULAR, l.specular.data());
        if (l.isSpot) {
            glLightfv(light, GL_SPOT_DIRECTION, l.spotDirection.data());
            glLightf(light, GL_SPOT_CUTOFF, l.spotCutoff);
            glLightf(light, GL_SPOT_EXPONENT, l.spotExponent);
            glLightf(light, GL_CONSTANT_ATTENUATION, l.constantAttenuation);
            glLightf(light, GL_LINEAR_ATTENUATION, l.linearAttenuation);
            glLightf(light, GL_QUADRATIC_ATTENUATION, l.quadraticAttenuation);
        }
        glEnable(light);
    }
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
}

void GCodeGrafic::SetProjection()
{
    const wxSize size = GetClientSize();
    glMatrixMode(GL_PROJECTION);
    LoadMatrix(nav_.Projection(ViewMode(), IsEmptyScene(), size.x, size.y));
}

void GCodeGrafic::SetupGL()
{
    InitLights();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_NORMALIZE);
    glLineWidth(1.0f);
    const wxSize size = GetClientSize();
    glViewport(0, 0, size.x, size.y);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glEnable(GL_LIGHTING);
    const bool noPath = builder_.GetPathLists().empty();
    lights_[LightAmbient].enabled = true;
    lights_[LightLogo].enabled = noPath;
    lights_[LightMachine].enabled = !noPath;
    lights_[LightPath].enabled = !noPath;
    lights_[LightSpare].enabled = false;
    // The lights take their positions in the model-view matrix the last frame left.
    glMatrixMode(GL_MODELVIEW);
    ApplyLights();
    SetProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GCodeGrafic::Render()
{
    // A frame whose path is being drawn in slices is finished; that is the frame.
    if (!pathFrame_.pending && !BeginFrame()) return;
    DrawPathSlice(-1);
}

bool GCodeGrafic::BeginFrame()
{
    if (!IsShownOnScreen()) return false;
    const wxSize size = GetClientSize();
    if (!graphicsEnabled_) {
        if (!MakeCurrent()) return false;
        glViewport(0, 0, size.x, size.y);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFlush();
        SwapBuffers();
        return false;
    }
    if (builder_.IsBuilding()) return false;
    if (!renderPrimed_) {
        renderPrimed_ = true;
        firstStepFollows_ = true;
        return false;
    }
    if (!MakeCurrent()) return false;
    SetupGL();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (toolSolidLists_ == 0) {
        BuildToolShapes();
        lightsValid_ = false;
        firstStepFollows_ = true;
        return false;
    }
    if (!pathComplete_ && !livePath_->HasPoints()) {
        DrawLogoScene();
        return false;
    }
    BeginNormalScene();
    return true;
}

bool GCodeGrafic::LoadInstalledModel(const std::string& fileName, GLuint list, StlBounds& bounds)
{
    const std::string path = GetStlDir() + "/" + fileName;
    if (!LoadStlAscii(path, list, 0) && !LoadStlRecords(path, list)) return false;
    bounds = stlBounds_;
    return true;
}

void GCodeGrafic::DrawLogoScene()
{
    logoShown_ = true;
    if (logoList_ == 0) {
        logoList_ = glGenLists(1);
        // An unreadable logo leaves the list empty: the scene is then only the background.
        if (logoList_ != 0) LoadInstalledModel("logo.stl", logoList_, logoBounds_);
    }
    glPushMatrix();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glLoadIdentity();
    nav_.fieldOfView = LogoFieldOfView;
    const wxSize size = GetClientSize();
    nav_.UpdateProjection(size.x, size.y);
    const auto& b = logoBounds_;
    glTranslatef(0.0f, 0.0f, -0.5f * b.size[static_cast<size_t>(b.longAxis)] * nav_.projScaleX);
    glRotatef(pacing_.GetSwingY(), 0.0f, 1.0f, 0.0f);
    glRotatef(pacing_.GetSwingX(), 1.0f, 0.0f, 0.0f);
    glTranslatef(b.size[0] / 2 - b.max[0], b.size[1] / 2 - b.max[1], b.size[2] / 2 - b.max[2]);
    materials_->Select(logoMaterial_);
    if (logoList_ != 0) glCallList(logoList_);
    glPopMatrix();
    glFlush();
    SwapBuffers();
    FramePresented(TakeFrameInputs());
}

void GCodeGrafic::BeginNormalScene()
{
    pathFrame_ = PathFrame{};
    pathFrame_.sliceStart = Now();
    pathFrame_.inSlice = true;
    // The first scene after the logo starts from a reset view, whatever ended the logo
    // (a completed preview or the machine's live path).
    if (logoShown_) {
        logoShown_ = false;
        nav_.mouseMode = MouseResetAsked;
    }
    // A reset about the machine needs its box: the lists are built before it.
    if (TheGuiParameters.ShowMachine) PrepareMachineLists();
    const wxSize size = GetClientSize();
    if (nav_.BeginFrame(ViewMode(), size.x, size.y, pathCenter_, machine_.center)) {
        if (frameAsked_) nav_.FrameBox(ViewMode(), size.x, size.y, pathSize_);
        frameAsked_ = false;
        // The reset's field of view holds from this frame on.
        SetProjection();
    }
    Matrix4 view = IdentityMatrix4();
    nav_.ApplyViewTransform(view, ViewMode(), size.x, size.y);
    glMatrixMode(GL_MODELVIEW);
    LoadMatrix(view);

    if (TheGuiParameters.ShowMachine) DrawMachine();
    TheGuiParameters.CoordScale = nav_.fieldOfView / CoordScaleFieldOfView * CoordScaleFactor * sceneScale_;
    if (TheGuiParameters.ShowCoordSys) DrawCoordSystem();
    livePath_->Draw();

    BackEnd* backEnd = ActiveBackEnd.load();
    const bool busy = backEnd != nullptr && backEnd->IsBusy();
    const bool slow = busy && maxIdleRenderTime_ > TheGuiParameters.RefreshCut;
    pathFrame_.busy = busy;
    pathFrame_.drawPath = TheGuiParameters.ShowMainObject && !slow;
    // A path wrapped around the drum turns with it.
    const DrumWrap& drum = builder_.Drum();
    if (drum.active) {
        glPushMatrix();
        pathFrame_.drumTurned = true;
        const AxisVector& c = drum.centre;
        const double r = c[drum.axis];
        if (drum.axis == DrumWrap::SlotA) {
            glTranslated(-c[0], c[2], -c[1]);
            glRotated(r, 1.0, 0.0, 0.0);
            glTranslated(c[0], -c[2], c[1]);
        } else {
            glTranslated(c[0], c[2], -c[1]);
            glRotated(r, 0.0, 0.0, 1.0);
            glTranslated(-c[0], -c[2], c[1]);
        }
    }
    pathFrame_.inputs = TakeFrameInputs();
    pathFrame_.pending = true;
}

void GCodeGrafic::DrawPathSlice(std::int64_t budgetMs)
{
    if (!pathFrame_.pending) return;
    // A canvas that cannot take its context any more (it went off screen) draws nothing:
    // the frame is left rather than waiting for ever.
    if (!glContext_ || !SetCurrent(*glContext_)) {
        pathFrame_.pending = false;
        return;
    }
    // The slice that begins the frame began with it.
    if (!pathFrame_.inSlice) {
        pathFrame_.sliceStart = Now();
        pathFrame_.inSlice = true;
    }
    std::int64_t now = pathFrame_.sliceStart;
    const std::vector<ListRecord>& records = builder_.GetPathLists();
    bool sliceOver = false;
    while (pathFrame_.drawPath && pathFrame_.record < records.size() && !sliceOver) {
        const ListRecord& record = records[pathFrame_.record];
        if (record.id != 0 && record.visible) {
            glPushMatrix();
            materials_->Select(record.material);
            bool done = false;
            // In parts of a bounded size, until the list is drawn or the slice's time is up.
            while (!done && !sliceOver) {
                done = pathPen_.DrawListPart(record.id, pathFrame_.cursor, PathPartVertices);
                // The end of the last list is the frame's to read.
                if (done && pathFrame_.record + 1 >= records.size()) break;
                now = Now();
                sliceOver = budgetMs >= 0 && now - pathFrame_.sliceStart >= budgetMs;
            }
            glPopMatrix();
            if (!done) break;
        }
        ++pathFrame_.record;
        pathFrame_.cursor = {};
    }
    if (pathFrame_.drawPath && pathFrame_.record < records.size()) {
        pathFrame_.work += now - pathFrame_.sliceStart;
        pathFrame_.inSlice = false;
        pathFrame_.sliced = true;
        return;
    }
    FinishNormalScene();
}

void GCodeGrafic::FinishNormalScene()
{
    if (pathFrame_.drumTurned) glPopMatrix();
    DrawTool();
    DrawModel();
    DrawSurface();
    glFlush();
    SwapBuffers();
    pathFrame_.pending = false;
    // A frame drawn in one step shows what there is now; one drawn in slices what there
    // was when it began (what changed meanwhile is the next frame's).
    FramePresented(pathFrame_.sliced ? pathFrame_.inputs : TakeFrameInputs());

    // The frame's own work, without the events processed between its slices.
    const std::int64_t duration = pathFrame_.work + (Now() - pathFrame_.sliceStart);
    pacing_.SetLastRenderTime(duration);
    if (!pathFrame_.busy && duration > maxIdleRenderTime_) maxIdleRenderTime_ = duration;
}

void GCodeGrafic::AbandonPathFrame()
{
    if (!pathFrame_.pending) return;
    pathFrame_.pending = false;
    if (!glContext_ || !SetCurrent(*glContext_)) return;
    // What the frame left on OpenGL's stacks goes; the next frame begins anew.
    for (int i = 0; i < pathFrame_.cursor.saves; ++i) {
        glDisable(GL_LINE_STIPPLE);
        glPopAttrib();
    }
    if (pathFrame_.drumTurned) glPopMatrix();
}
