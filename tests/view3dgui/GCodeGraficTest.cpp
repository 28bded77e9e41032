// The 3D view in a real window: the frame sequence from the empty frames to the logo and
// the machine, the scene objects counted through GL feedback, the mouse, the palette and
// lights as OpenGL took them, the workpiece model, and screenshots kept as artefacts.
#include "view3d/GCodeGrafic.h"

#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "machine/MachineState.h"
#include "machine/StateChange.h"

#include "GuiPump.h"
#include "MachineStateFixture.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int CanvasWidth = 640;
constexpr int CanvasHeight = 480;

// One primitive of GL feedback (GL_3D): its token and window-space vertices.
struct Primitive {
    GLfloat token;
    std::vector<std::array<GLfloat, 3>> vertices;
};

// Runs `draw` in feedback mode and returns what reached the window.
template <typename Draw>
std::vector<Primitive> Feedback(Draw draw, size_t bufferFloats = 4 * 1024 * 1024)
{
    std::vector<GLfloat> buffer(bufferFloats);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "the feedback buffer overflowed";
    std::vector<Primitive> out;
    for (GLint i = 0; i < used;) {
        const GLfloat token = buffer[static_cast<size_t>(i++)];
        int count = 0;
        if (token == GL_POLYGON_TOKEN) {
            count = static_cast<int>(buffer[static_cast<size_t>(i++)]);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            count = 2;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            count = 1;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
            continue;
        }
        Primitive p{token, {}};
        for (int k = 0; k < count; ++k, i += 3)
            p.vertices.push_back({buffer[static_cast<size_t>(i)], buffer[static_cast<size_t>(i) + 1],
                                  buffer[static_cast<size_t>(i) + 2]});
        out.push_back(std::move(p));
    }
    return out;
}

size_t CountOf(const std::vector<Primitive>& primitives, bool lines)
{
    size_t n = 0;
    for (const Primitive& p : primitives)
        if ((p.token == GL_POLYGON_TOKEN) != lines) ++n;
    return n;
}

std::filesystem::path ArtefactsDir()
{
    const char* env = std::getenv("CORVANTO_ARTEFACTS");
    std::filesystem::path dir = env && *env ? env : std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts";
    std::filesystem::create_directories(dir);
    return dir;
}

// What the last frame showed (the front buffer), kept as "<test>-<what>.png".
wxImage Screenshot(const std::string& what)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int w = viewport[2];
    const int h = viewport[3];
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    wxImage image(w, h);
    for (int y = 0; y < h; ++y)
        std::copy_n(rgb.data() + static_cast<size_t>(h - 1 - y) * w * 3, static_cast<size_t>(w) * 3,
                    image.GetData() + static_cast<size_t>(y) * w * 3);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name() + "-" + what + ".png";
    EXPECT_TRUE(image.SaveFile((ArtefactsDir() / name).string(), wxBITMAP_TYPE_PNG));
    return image;
}

// Pixels that are not background (black).
int LitPixels(const wxImage& image, int minimum = 30)
{
    int n = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
        if (p[0] > minimum || p[1] > minimum || p[2] > minimum) ++n;
    return n;
}

} // namespace

// The view in a frame of its own, on a machine of X 0..600, Y 0..400, Z -100..0 with the
// resources of the source tree; time is a counter the test moves.
class GCodeGraficTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        // The view's log lines go to "log.txt" of the data root, as in the program (the
        // toolkit's own target would keep them for a dialog at exit).
        ASSERT_TRUE(OpenLogFile(root_.Path()));
        MachineStateTest::SetUp();
        const std::array<std::array<double, 2>, 3> travel{{{0, 600}, {0, 400}, {-100, 0}}};
        for (size_t axis = 0; axis < 3; ++axis) {
            TheMachineConfig.Axes[axis].MinPosition = travel[axis][0];
            TheMachineConfig.Axes[axis].MaxPosition = travel[axis][1];
        }
        TheGuiParameters = GuiParameters();
        frame_ = new wxFrame(nullptr, wxID_ANY, "3D view", wxDefaultPosition, wxDefaultSize);
        view_ = new GCodeGrafic(frame_, wxID_ANY, wxDefaultPosition, wxSize(CanvasWidth, CanvasHeight), 0, "",
                                GCodeGrafic::MainAttributes());
        view_->SetMinSize(wxSize(CanvasWidth, CanvasHeight));
        view_->ConnectEvents();
        view_->SetClock([this] {
            const std::int64_t t = now_;
            now_ += tick_;
            return t;
        });
        view_->SetMachineState(SimState);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view_, 1, wxEXPAND);
        frame_->SetSizerAndFit(sizer);
        frame_->Show();
        ASSERT_TRUE(PumpUntil([&] { return view_->IsShownOnScreen() && view_->GetClientSize().x == CanvasWidth; }));
        ASSERT_TRUE(view_->MakeCurrent());
    }
    void TearDown() override
    {
        if (frame_) frame_->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
        TheGuiParameters = GuiParameters();
        MachineStateTest::TearDown();
        CloseLogFile();
    }

    // Up to the first logo frame: the priming call, the call that builds the tool shapes,
    // then the logo.
    void ShowLogo()
    {
        GCodeGrafic::EnableGraphicRendering();
        for (int i = 0; i < 3; ++i) view_->Render();
        ASSERT_TRUE(view_->IsLogoShown());
    }
    // Ends the logo with an empty preview and draws the machine.
    void ShowMachine()
    {
        ShowLogo();
        view_->StartProgram("");
        view_->EndProgram();
        view_->Render();
        ASSERT_FALSE(view_->IsLogoShown());
    }
    // The projection and view transformation of the current frame, for feedback of a
    // single list outside a frame.
    void LoadFrameMatrices()
    {
        view_->Render();
        ASSERT_TRUE(view_->MakeCurrent());
    }

    ScopedEnv resources_{"CORVANTO_RESOURCES", std::string(CORVANTO_SOURCE_DIR) + "/resources"};
    std::int64_t now_ = 1000;
    std::int64_t tick_ = 0; // how far the clock moves at each reading
    wxFrame* frame_ = nullptr;
    GCodeGrafic* view_ = nullptr;
};

TEST_F(GCodeGraficTest, EmptyFramesThenTheLogoThenTheMachine)
{
    // Before the application enables rendering: empty frames, no lists.
    view_->Render();
    view_->Render();
    EXPECT_FALSE(view_->IsReady());
    EXPECT_EQ(view_->GetLogoList(), 0u);
    EXPECT_TRUE(view_->GetToolShapes().empty());

    GCodeGrafic::EnableGraphicRendering();
    view_->Render();
    EXPECT_TRUE(view_->GetToolShapes().empty()) << "the first call only primes";
    view_->Render();
    EXPECT_EQ(view_->GetToolShapes().size(), 18u) << "the second builds the tool shapes";
    EXPECT_FALSE(view_->IsReady()) << "without presenting";
    view_->Render();
    EXPECT_TRUE(view_->IsReady());
    EXPECT_TRUE(view_->IsLogoShown());
    ASSERT_NE(view_->GetLogoList(), 0u);
    // The logo of the resources, read in its text form.
    EXPECT_FLOAT_EQ(view_->GetLogoBounds().min[0], -60.0f);
    EXPECT_FLOAT_EQ(view_->GetLogoBounds().max[0], 46.0f);
    EXPECT_EQ(view_->GetLogoBounds().longAxis, 0);
    // The logo swings with the idle steps.
    const float swing = view_->GetPacing().GetSwingX();
    now_ += 100;
    view_->OnIdle();
    EXPECT_FLOAT_EQ(view_->GetPacing().GetSwingX(), swing - 1.0f);
    const wxImage logo = Screenshot("logo");
    EXPECT_GT(LitPixels(logo), CanvasWidth * CanvasHeight / 20) << "the logo fills a good part of the canvas";

    // A completed preview ends the logo: the machine, from a reset view.
    view_->StartProgram("");
    view_->EndProgram();
    view_->Render();
    EXPECT_FALSE(view_->IsLogoShown());
    EXPECT_FLOAT_EQ(view_->GetNavigation().rotX, 37.0f);
    EXPECT_NE(view_->GetMachineList(0), 0u);
    EXPECT_NEAR(view_->GetMachineBox().diagonal, 728.0f, 0.05f);
    EXPECT_NEAR(view_->GetNavigation().farPlane, 1456.0f, 0.1f);
    const wxImage machine = Screenshot("machine-wireframe");
    EXPECT_GT(LitPixels(machine), 500) << "the grey travel box and the arrows";

    TheGuiParameters.simpleMachine = false;
    view_->Render();
    const wxImage table = Screenshot("machine-table");
    EXPECT_GT(LitPixels(table), CanvasWidth * CanvasHeight / 10) << "the tiled table";
}

TEST_F(GCodeGraficTest, LivePathEndsTheLogoAndSamePositionsAddNothing)
{
    ShowLogo();
    AxisVector p;
    p[0] = 100;
    p[1] = 50;
    view_->NewToolPath(p, true);
    view_->NewToolPath(p, true);
    EXPECT_EQ(view_->GetLivePath().Size(), 1);
    EXPECT_EQ(view_->GetLivePath().At(0).pos, (std::array<float, 3>{100, 0, -50}));
    EXPECT_EQ(view_->GetLivePath().At(0).rgb, (std::array<float, 3>{1, 1, 0})) << "yellow: no program runs";
    p[0] = 120;
    view_->NewToolPath(p, false);
    EXPECT_EQ(view_->GetLivePath().At(1).rgb, (std::array<float, 3>{0, 1, 1})) << "cyan: a program runs";
    view_->Render();
    EXPECT_FALSE(view_->IsLogoShown());
    EXPECT_FALSE(view_->IsPathComplete());
    EXPECT_EQ(view_->GetNavigation().pivot, view_->GetMachineBox().center) << "reset about the machine";
}

TEST_F(GCodeGraficTest, FeedbackCountsTheSceneObjects)
{
    TheGuiParameters.simpleMachine = false;
    TheGeneralConfig.AtcHasKeepout = true;
    TheGeneralConfig.AtcKeepoutMin = Point3D(500, 300, -50);
    TheGeneralConfig.AtcKeepoutMax = Point3D(590, 390, -1);
    ShowMachine();
    ASSERT_NE(view_->GetMachineList(1), 0u);
    ASSERT_NE(view_->GetKeepOutList(), 0u);

    // A projection that holds the whole box: X to window x, Z to window y, -Y to depth.
    glViewport(0, 0, CanvasWidth, CanvasHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-20, 620, -120, 20, -10, 420);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    const auto windowY = [](double z) { return (z + 120) / 140 * CanvasHeight; };
    const auto windowX = [](double x) { return (x + 20) / 640 * CanvasWidth; };

    const std::vector<Primitive> tiles = Feedback([&] { glCallList(view_->GetMachineList(1)); });
    // OpenGL hands each quad back as a polygon of four corners, or as two triangles:
    // count the triangles and halve.
    size_t floor = 0;
    size_t wallX = 0;
    size_t all = 0;
    for (const Primitive& p : tiles) {
        ASSERT_EQ(p.token, GL_POLYGON_TOKEN);
        ASSERT_GE(p.vertices.size(), 3u);
        const size_t triangles = p.vertices.size() - 2;
        bool onFloor = true;
        bool onWallX = true;
        for (const auto& v : p.vertices) {
            onFloor = onFloor && std::fabs(v[1] - windowY(-100)) < 0.01;
            onWallX = onWallX && std::fabs(v[0] - windowX(0)) < 0.01;
        }
        floor += onFloor ? triangles : 0;
        wallX += onWallX ? triangles : 0;
        all += triangles;
    }
    EXPECT_EQ(floor / 2, 59u * 39u) << "floor tiles of a 600 x 400 x 100 machine";
    EXPECT_EQ(wallX / 2, 9u * 39u);
    EXPECT_EQ(all / 2, 59u * 39u + 9u * 39u + 59u * 9u);

    const std::vector<Primitive> box = Feedback([&] { glCallList(view_->GetMachineList(0)); });
    EXPECT_EQ(CountOf(box, true), 12u) << "the twelve edges of the travel box";
    const std::vector<Primitive> keepOut = Feedback([&] { glCallList(view_->GetKeepOutList()); });
    EXPECT_EQ(CountOf(keepOut, true), 12u) << "the twelve edges of the keep-out box";

    // The arrows: the arrow mesh three times.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-200, 200, -200, 200, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    const std::vector<Primitive> arrows = Feedback([&] { glCallList(view_->GetCoordSysList(1)); });
    EXPECT_EQ(CountOf(arrows, false), 3u * 144u);

    // A whole frame: the simple machine's twelve edges, the surface's eight triangles, the
    // live path's strip of two segments and the tool (tool 0 of an empty table) where the
    // machine is.
    TheGuiParameters.simpleMachine = true;
    TheGuiParameters.ShowCoordSys = false;
    TheGeneralConfig.AtcHasKeepout = false;
    std::vector<Point3D> grid;
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i) grid.emplace_back(250 + 50 * i, 150 + 50 * j, -60 + 5 * i);
    ASSERT_TRUE(view_->SetSurface(2, 2, grid));
    AxisVector p;
    p[0] = 300;
    p[1] = 200;
    p[2] = -50;
    view_->ClearToolPath();
    for (double x : {300.0, 320.0, 340.0}) {
        p[0] = x;
        view_->NewToolPath(p, true);
    }
    const size_t pathSegments = static_cast<size_t>(view_->GetLivePath().Size() - 1);
    // The whole machine in sight: centred on it, at half scale.
    ViewNavigation& nav = view_->GetNavigation();
    nav.pivotOnPath = false;
    nav.mouseMode = MouseResetAsked;
    view_->Render();
    nav.zoom = nav.zoomTarget = 0.5f;
    const std::vector<Primitive> frame = Feedback([&] { view_->Render(); });
    EXPECT_EQ(CountOf(frame, true), 12u + pathSegments) << "the travel box and the live path";
    EXPECT_GE(pathSegments, 2u);
    EXPECT_FALSE(view_->SetSurface(2, 2, std::vector<Point3D>(grid.begin(), grid.end() - 1)));
    EXPECT_FALSE(view_->SetSurface(1, 5, grid));
    const std::vector<Primitive> cleared = Feedback([&] { view_->Render(); });
    const size_t tool = CountOf(cleared, false);
    EXPECT_GT(tool, 20u) << "a refused map leaves none: the tool's facets alone";
    EXPECT_EQ(CountOf(frame, false), tool + 8u) << "the surface map of 2 x 2 cells";
}

TEST_F(GCodeGraficTest, GlTakesTheViewsMatricesPaletteAndLights)
{
    ShowMachine();
    view_->GetNavigation().rotY = 30.0f;
    view_->Render();
    ASSERT_TRUE(view_->MakeCurrent());
    Matrix4 modelView;
    Matrix4 projection;
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView.data());
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    ViewNavigation copy = view_->GetNavigation();
    const ViewMatrices expected = copy.Matrices3D(CanvasWidth, CanvasHeight);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(modelView[i], expected.modelView[i], 1e-3 * std::fmax(1.0, std::fabs(expected.modelView[i])));
        EXPECT_NEAR(projection[i], expected.projection[i], 1e-5 * std::fmax(1.0, std::fabs(expected.projection[i])));
    }

    // The palette as OpenGL holds it.
    GLfloat diffuse[4];
    view_->GetMaterials().Select(0);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[1], 0.61424f) << "material 0 selects material 1";
    view_->GetMaterials().Select(29);
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[3], 0.25f);
    GLfloat shininess;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_FLOAT_EQ(shininess, 0.8f * 128);

    // A frame with a path switches the path's lights on; the spot over the path has a cutoff
    // OpenGL accepts.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    view_->Render();
    ASSERT_TRUE(view_->MakeCurrent());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT6));
    GLfloat cutoff = 0;
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_EQ(cutoff, 180.0f);
    EXPECT_EQ(view_->GetMaterialColour(1), wxColour(137, 226, 160));
    EXPECT_EQ(view_->GetMaterialCount(), 60);
}

TEST_F(GCodeGraficTest, MouseTurnsPansAndZoomsTheView)
{
    ShowMachine();
    now_ += 100;
    view_->Render();
    Screenshot("before");
    wxUIActionSimulator sim;
    const wxPoint centre = view_->ClientToScreen(wxPoint(CanvasWidth / 2, CanvasHeight / 2));

    // Right drag: turn.
    const float rotY = view_->GetNavigation().rotY + view_->GetNavigation().dragRotY;
    sim.MouseMove(centre);
    PumpPending();
    sim.MouseDown(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return view_->GetNavigation().mouseMode == MouseTurning; }));
    EXPECT_TRUE(view_->GetNavigation().grabValid);
    for (int step = 1; step <= 8; ++step) {
        sim.MouseMove(centre + wxPoint(10 * step, 0));
        PumpPending();
    }
    sim.MouseUp(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return view_->GetNavigation().mouseMode == MouseIdle; }));
    EXPECT_NEAR(view_->GetNavigation().rotY + view_->GetNavigation().dragRotY, rotY + 80.0f, 0.01f)
        << "one degree per pixel";
    view_->Render();
    Screenshot("turned");

    // Left drag: pan.
    const float panX = view_->GetNavigation().panX;
    sim.MouseDown(wxMOUSE_BTN_LEFT);
    ASSERT_TRUE(PumpUntil([&] { return view_->GetNavigation().mouseMode == MousePanning; }));
    sim.MouseMove(centre + wxPoint(40, 0));
    PumpPending();
    sim.MouseMove(centre + wxPoint(0, 0));
    PumpPending();
    sim.MouseUp(wxMOUSE_BTN_LEFT);
    ASSERT_TRUE(PumpUntil([&] { return view_->GetNavigation().mouseMode == MouseIdle; }));
    EXPECT_NE(view_->GetNavigation().panX, panX);

    // The wheel over a point off the centre: the scene point there stays under the cursor.
    ViewNavigation& nav = view_->GetNavigation();
    const int x = 500;
    const int y = 120;
    ViewMatrices v = nav.Matrices3D(CanvasWidth, CanvasHeight);
    Vector3 pivotWindow;
    ASSERT_TRUE(ProjectPoint({nav.pivot[0], nav.pivot[2], nav.pivot[1]}, v.modelView, v.projection, v.viewport,
                             pivotWindow));
    Vector3 under;
    ASSERT_TRUE(UnprojectPoint({double(x), double(CanvasHeight - y), pivotWindow[2]}, v.modelView, v.projection,
                               v.viewport, under));
    for (int i = 0; i < 5; ++i) {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.SetEventObject(view_);
        wheel.m_x = x;
        wheel.m_y = y;
        wheel.m_wheelRotation = 120;
        wheel.m_wheelDelta = 120;
        view_->GetEventHandler()->ProcessEvent(wheel);
    }
    EXPECT_FLOAT_EQ(nav.fieldOfView, 35.0f);
    v = nav.Matrices3D(CanvasWidth, CanvasHeight);
    Vector3 window;
    ASSERT_TRUE(ProjectPoint(under, v.modelView, v.projection, v.viewport, window));
    EXPECT_NEAR(window[0], x, 0.01);
    EXPECT_NEAR(window[1], CanvasHeight - y, 0.01);
    view_->Render();
    Screenshot("zoomed");

    // A left double click resets the view about the other centre when a frame comes
    // before the button's release.
    const auto click = [&](wxEventType type) {
        wxMouseEvent event(type);
        event.SetEventObject(view_);
        event.m_x = CanvasWidth / 2;
        event.m_y = CanvasHeight / 2;
        event.m_leftDown = type != wxEVT_LEFT_UP;
        view_->GetEventHandler()->ProcessEvent(event);
    };
    ASSERT_TRUE(nav.pivotOnPath);
    click(wxEVT_LEFT_DOWN);
    click(wxEVT_LEFT_UP);
    click(wxEVT_LEFT_DCLICK);
    EXPECT_FALSE(nav.pivotOnPath);
    view_->Render();
    click(wxEVT_LEFT_UP);
    EXPECT_EQ(nav.pivot, view_->GetMachineBox().center);
    EXPECT_FLOAT_EQ(nav.fieldOfView, 45.0f);
    EXPECT_FLOAT_EQ(nav.rotX, 37.0f);
    view_->Render();
    Screenshot("reset-about-machine");
}

TEST_F(GCodeGraficTest, ViewMenuSwitchesToTheOrthographicViews)
{
    ShowMachine();
    struct Case {
        int id;
        int mode;
    };
    for (const Case c : {Case{GCodeGrafic::MenuViewTop, ViewTop}, Case{GCodeGrafic::MenuViewFront, ViewFront},
                         Case{GCodeGrafic::MenuViewRight, ViewRight}, Case{GCodeGrafic::MenuView3D, View3D}}) {
        wxCommandEvent choose(wxEVT_MENU, c.id);
        view_->GetEventHandler()->ProcessEvent(choose);
        EXPECT_EQ(TheGuiParameters.ViewMode, c.mode);
        view_->Render();
        ASSERT_TRUE(view_->MakeCurrent());
        Matrix4 projection;
        glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
        EXPECT_EQ(projection[15] == 1.0, c.mode != View3D) << "orthographic views project in pixels";
        if (c.mode == ViewTop) Screenshot("top");
    }
    const bool shown = TheGuiParameters.ShowMachine;
    wxCommandEvent machine(wxEVT_MENU, GCodeGrafic::MenuMachine);
    view_->GetEventHandler()->ProcessEvent(machine);
    EXPECT_NE(TheGuiParameters.ShowMachine, shown);
    const bool simple = TheGuiParameters.simpleMachine;
    wxCommandEvent simpleMachine(wxEVT_MENU, GCodeGrafic::MenuSimpleMachine);
    view_->GetEventHandler()->ProcessEvent(simpleMachine);
    EXPECT_NE(TheGuiParameters.simpleMachine, simple);
}

TEST_F(GCodeGraficTest, IdleStepsArePacedByTheLastFrame)
{
    ShowMachine();
    // A frame of 300 ms: the clock moves by 100 ms at every reading.
    tick_ = 100;
    view_->OnIdle();
    ASSERT_EQ(view_->GetRenderTime(), 100) << "one reading at the start, one at the end";
    tick_ = 200;
    now_ += 10000;
    view_->OnIdle();
    ASSERT_EQ(view_->GetRenderTime(), 200);
    tick_ = 0;
    const std::int64_t start = view_->GetPacing().GetLastRenderStart();
    now_ = start + 399;
    view_->OnIdle();
    EXPECT_EQ(view_->GetPacing().GetLastRenderStart(), start) << "held two frame times";
    now_ = start + 400;
    view_->OnIdle();
    EXPECT_EQ(view_->GetPacing().GetLastRenderStart(), start + 400);
}

TEST_F(GCodeGraficTest, WorkpieceModelReplacesTheOldOneAndStaysInEveryFrame)
{
    ShowMachine();
    const size_t without = CountOf(Feedback([&] { view_->Render(); }), false);
    const std::string arrow = std::string(CORVANTO_SOURCE_DIR) + "/resources/stl/arrow.stl";
    ASSERT_TRUE(view_->LoadModel(arrow, false));
    const GLuint first = view_->GetModelList();
    ASSERT_NE(first, 0u);
    Point3D min, max;
    view_->GetModelBounds(min, max);
    EXPECT_EQ(max.z, 80.0);
    view_->SetModelOffset({-min.x, -min.y, 0});
    EXPECT_GE(CountOf(Feedback([&] { view_->Render(); }), false), without + 50) << "the model is drawn";
    EXPECT_GE(CountOf(Feedback([&] { view_->Render(); }), false), without + 50) << "in every frame";

    ASSERT_TRUE(view_->LoadModel(arrow, false));
    EXPECT_NE(view_->GetModelList(), 0u);
    ASSERT_TRUE(view_->MakeCurrent());
    if (view_->GetModelList() != first) {
        EXPECT_FALSE(glIsList(first)) << "the old model is freed";
    }

    // A text file is no record file (its count does not fit its size); a missing one
    // neither: no model, the last bounds kept.
    EXPECT_FALSE(view_->LoadModel(std::string(CORVANTO_SOURCE_DIR) + "/resources/stl/logo.stl", false));
    EXPECT_EQ(view_->GetModelList(), 0u);
    EXPECT_FALSE(view_->LoadModel("/nonexistent/model.stl", false));
    view_->GetModelBounds(min, max);
    EXPECT_EQ(max.z, 80.0);
}

TEST_F(GCodeGraficTest, WorkCoordinateSystemFollowsTheTransformation)
{
    ShowMachine();
    Transformation shifted;
    AxisVector offset;
    offset[0] = 200;
    offset[1] = 100;
    shifted.SetOffset(offset);
    shifted.AddRotation(2, 30, Point3D());
    view_->SetTransformation(shifted);
    EXPECT_EQ(view_->GetWorkFrame().origin, (std::array<float, 3>{200, 100, 0}));
    EXPECT_NEAR(view_->GetWorkFrame().matrix[0], std::cos(30 * DegToRad), 1e-6);
    view_->Render();
    Screenshot("rotated-frame");
    EXPECT_GT(TheGuiParameters.CoordScale, 0.0) << "the arrows' scale follows the field of view";
}
