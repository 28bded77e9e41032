// The 3D view in a real window: the frame sequence from the empty frames to the logo and
// the machine, the scene objects counted through GL feedback, the mouse, the palette and
// lights as OpenGL took them, the workpiece model, a large path list closed in slices,
// and screenshots kept as artefacts.
#include "view3d/GCodeGrafic.h"

#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "interpreter/GCodeParser.h"
#include "interpreter/InterpreterErrors.h"
#include "machine/MachineState.h"
#include "machine/StateChange.h"
#include "machine/ToolTable.h"

#include "GlCapture.h"
#include "GuiPump.h"
#include "MachineStateFixture.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <GL/gl.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int CanvasWidth = 640;
constexpr int CanvasHeight = 480;
constexpr double Pi = 3.14159265358979323846;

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

    // Builds the preview of a program as the main window does: the interpreter runs it
    // into the view on a copy of the machine state.
    void BuildPreview(GCodeParser& parser, const std::string& program)
    {
        parser.NewMainText(program);
        std::unique_ptr<MachineState> copy = MachineState::Copy(*SimState, ".temp");
        view_->ToolChange(SimState->GetCurrTool());
        parser.AttachMachine(view_, copy.get());
        parser.Rewind();
        view_->SetMachineState(copy.get());
        view_->ClearToolPath();
        view_->SetLineCount(parser.GetText()->GetLineCount());
        parser.ExecuteProgram("%");
        view_->SetMachineState(SimState);
    }

    // The picture of a frame (the back buffer it was drawn into), after a second frame:
    // the first after a build lights the path with the matrix the frame before left.
    std::vector<unsigned char> NextPicture()
    {
        view_->Render();
        view_->Render();
        return DrawnPicture();
    }
    // The picture of the last frame drawn (its back buffer).
    std::vector<unsigned char> DrawnPicture()
    {
        EXPECT_TRUE(view_->MakeCurrent());
        const wxSize size = view_->GetClientSize();
        std::vector<unsigned char> pixels(static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The same primitives with the same vertices, in the same order.
    static bool SameLines(const std::vector<Primitive>& a, const std::vector<Primitive>& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Primitive& p, const Primitive& q) {
                   return p.token == q.token && p.vertices == q.vertices;
               });
    }

    // A cut to (x, y) at Z-10 and `circles` circles through it of radius |r|, each two
    // half circles, the first to x + 2r.
    static std::string CirclesProgram(double x, double y, double r, int circles)
    {
        std::ostringstream text;
        text << "%\nG1 X" << x << " Y" << y << " Z-10 F1200\n";
        for (int i = 0; i < circles; ++i)
            text << "G2 X" << x + 2 * r << " Y" << y << " I" << r << " J0\nG2 X" << x << " Y" << y << " I" << -r
                 << " J0\n";
        text << "M30\n";
        return text.str();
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
    // Each step finds something changed: the tool moves by a millimetre.
    AxisVector tool;
    const auto moveTool = [&] {
        tool[0] += 1.0;
        view_->SetToolPosition(tool);
    };
    // A frame of 300 ms: the clock moves by 100 ms at every reading.
    tick_ = 100;
    moveTool();
    view_->OnIdle();
    ASSERT_EQ(view_->GetRenderTime(), 100) << "one reading at the start, one at the end";
    // A frame of `ms` (a reading at its start and one at its end), long after the last.
    const auto frameOf = [&](std::int64_t ms) {
        tick_ = ms;
        now_ += 10000;
        moveTool();
        view_->OnIdle();
        tick_ = 0;
        return view_->GetRenderTime();
    };
    ASSERT_EQ(frameOf(200), 200);
    const std::int64_t start = view_->GetPacing().GetLastRenderStart();
    now_ = start + 399;
    moveTool();
    view_->OnIdle();
    EXPECT_EQ(view_->GetPacing().GetLastRenderStart(), start) << "held two frame times";
    now_ = start + 400;
    view_->OnIdle();
    EXPECT_EQ(view_->GetPacing().GetLastRenderStart(), start + 400);

    // A new path's first frame waits for nothing the old path's frames took.
    ASSERT_EQ(frameOf(200), 200);
    const std::int64_t last = view_->GetPacing().GetLastRenderStart();
    view_->StartProgram("");
    view_->EndProgram();
    now_ = last + 1;
    view_->OnIdle();
    EXPECT_EQ(view_->GetPacing().GetLastRenderStart(), last + 1) << "the new path drawn at once";
}

// An idle window draws nothing: a frame comes when something it shows changed, whatever
// changed it, and then one frame for all of it; the swinging logo and a turning tool
// move by themselves.
TEST_F(GCodeGraficTest, FramesComeOnlyWhenWhatTheyShowChanged)
{
    ShowMachine();
    const auto idleSteps = [&](int steps) {
        const std::uint64_t before = view_->GetFrameCount();
        for (int i = 0; i < steps; ++i) {
            now_ += 1000;
            view_->OnIdle();
        }
        return view_->GetFrameCount() - before;
    };
    // Paints reach the view's own handler as well.
    int paints = 0;
    view_->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    PumpPending();
    idleSteps(1);
    ASSERT_EQ(idleSteps(10), 0u) << "nothing changed";

    AxisVector live;
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"a new machine position", [&] { live[0] += 5.0; view_->NewToolPath(live, true); }},
        {"the tool at a code-list line", [&] { view_->SetToolPosition(AxisVector::FromPoint({10, 20, 0})); }},
        {"the tool paths hidden", [&] { view_->ShowToolPaths(0, false); }},
        {"the view menu's top view", [&] {
             wxCommandEvent top(wxEVT_MENU, GCodeGrafic::MenuViewTop);
             view_->GetEventHandler()->ProcessEvent(top);
         }},
        {"the coordinate system switched off", [&] { TheGuiParameters.ShowCoordSys = !TheGuiParameters.ShowCoordSys; }},
        {"a wheel step", [&] {
             wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
             wheel.SetEventObject(view_);
             wheel.m_x = 100;
             wheel.m_y = 100;
             wheel.m_wheelRotation = 120;
             wheel.m_wheelDelta = 120;
             view_->GetEventHandler()->ProcessEvent(wheel);
         }},
        {"the machine changed", [&] { view_->InvalidateMachineModel(); }},
        {"a paint", [&] {
             const int before = paints;
             view_->Refresh();
             ASSERT_TRUE(PumpUntil([&] { return paints > before; }));
         }},
        {"a larger window", [&] {
             frame_->SetSize(frame_->GetSize() + wxSize(40, 30));
             ASSERT_TRUE(PumpUntil([&] { return view_->GetClientSize().x != CanvasWidth; }));
         }},
    };
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_EQ(idleSteps(10), 1u) << what;
    }
    view_->ShowToolPaths(0, true);
    view_->SetToolPosition(AxisVector::FromPoint({30, 20, 0}));
    TheGuiParameters.ShowCoordSys = !TheGuiParameters.ShowCoordSys;
    EXPECT_EQ(idleSteps(10), 1u) << "three changes, one frame";

    // The spindle turns the drawn tool: a frame at every step while it runs.
    SimState->SetFlag(SpindleCwFlag, true);
    EXPECT_EQ(idleSteps(10), 10u) << "the spindle turns";
    SimState->SetFlag(SpindleCwFlag, false);
    idleSteps(1);
    EXPECT_EQ(idleSteps(10), 0u) << "the spindle stands";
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

namespace {

// The red of rapid moves and the orange of moves beyond a limit, as pixels.
bool IsRapidRed(const unsigned char* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
bool IsHighlight(const unsigned char* p) { return p[0] > 200 && p[1] > 50 && p[1] < 110 && p[2] < 50; }

// The window-space box of the polygons of a feedback (the tool's facets).
struct WindowBox {
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    size_t polygons = 0;
};
WindowBox PolygonBox(const std::vector<Primitive>& primitives)
{
    WindowBox box;
    for (const Primitive& p : primitives) {
        if (p.token != GL_POLYGON_TOKEN) continue;
        ++box.polygons;
        for (const auto& v : p.vertices) {
            box.minX = std::min(box.minX, v[0]);
            box.maxX = std::max(box.maxX, v[0]);
            box.minY = std::min(box.minY, v[1]);
            box.maxY = std::max(box.maxY, v[1]);
        }
    }
    return box;
}

// Where a machine point lands in the window with the matrices of the last frame.
std::array<double, 3> WindowOf(double x, double y, double z)
{
    Matrix4 modelView;
    Matrix4 projection;
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView.data());
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    Vector3 window;
    EXPECT_TRUE(ProjectPoint({x, z, -y}, modelView, projection, {0, 0, CanvasWidth, CanvasHeight}, window));
    return {window[0], window[1], window[2]};
}

} // namespace

// A program loaded into the view through the interpreter, as the preview rebuild runs it:
// one display list per tool section in the tool's material, rapids dotted red, a move
// beyond the travel in the highlight colour with every saved attribute restored, and the
// tool shown where a chosen line starts.
TEST_F(GCodeGraficTest, ProgramPreviewThroughTheInterpreter)
{
    ToolRecord t1;
    t1.numT = 1;
    t1.type = 1; // end mill
    t1.dia1 = 12;
    t1.len1 = 60;
    t1.colour = 5;
    ToolRecord t2 = t1;
    t2.numT = 2;
    t2.type = 4; // V tip
    t2.colour = 10;
    GlobalToolTable.InsertOrReplace(t1);
    GlobalToolTable.InsertOrReplace(t2);
    view_->UpdateToolList();
    // Tools change without a macro; a keep-out box that line 7 crosses; X, Y and Z run at
    // up to 100/s.
    TheGeneralConfig.ToolChangeMode = 2;
    TheGeneralConfig.AtcHasKeepout = true;
    TheGeneralConfig.AtcKeepoutMin = Point3D(150, 320, -50);
    TheGeneralConfig.AtcKeepoutMax = Point3D(250, 380, 0);
    for (size_t axis = 0; axis < 3; ++axis) TheMachineConfig.Axes[axis].MaxVelocity = 100.0;
    TheMachineConfig.MaxAxisVelocity = 100.0;
    TheGuiParameters.ShowCoordSys = false;
    ShowLogo();

    const std::string program = root_.Write("preview.nc",
                                            "%\n"
                                            "G0 X100 Y100 Z-10\n" // 2: rapid, tool 0
                                            "T1 M6\n"             // 3
                                            "G1 X300 F1200\n"     // 4
                                            "G1 Y300\n"           // 5
                                            "G0 X100\n"           // 6: a long rapid along X
                                            "G1 X300 Y350\n"      // 7: through the keep-out box
                                            "T2 M6\n"             // 8
                                            "G1 X300 Y50\n"       // 9
                                            "G2 X300 Y250 I0 J100\n" // 10
                                            "M30\n")
                                    .string();
    GCodeParser parser;
    BuildPreview(parser, program);
    // The collision is recorded for the start's question; the preview goes on.
    EXPECT_EQ(parser.GetErrorCode(), InterpreterError::KeepoutCollision) << parser.GetMessage();
    ASSERT_TRUE(view_->IsPathComplete());

    const std::vector<ListRecord>& lists = view_->GetPathLists();
    ASSERT_EQ(lists.size(), 3u) << "tool 0 up to the first T word, then T1 and T2";
    EXPECT_EQ(lists[0].tool, 0);
    EXPECT_EQ(lists[1].tool, 1);
    EXPECT_EQ(lists[1].material, 36);
    EXPECT_EQ(lists[2].tool, 2);
    EXPECT_EQ(lists[2].material, 41);
    Point3D min;
    Point3D max;
    view_->GetExtents(min, max);
    EXPECT_EQ(max.x, 300.0);
    EXPECT_EQ(max.y, 350.0);
    EXPECT_NEAR(view_->GetTotalTime(), 1.0 + (200 + 200 + std::hypot(200, 50) + 300 + 100 * Pi) / 20 + 2.0, 1e-6)
        << "feed moves at 20/s, rapids at 100/s per axis";

    // Each list holds its section: the pieces reach the window as lines.
    view_->Render();
    ASSERT_TRUE(view_->MakeCurrent());
    const auto linesOf = [&](const ListRecord& record) {
        return CountOf(Feedback([&] { view_->CallPathList(record.id); }), true);
    };
    EXPECT_EQ(linesOf(lists[0]), 1u);
    EXPECT_EQ(linesOf(lists[1]), 4u) << "two cuts, the rapid back and the cut through the keep-out box";
    EXPECT_GE(linesOf(lists[2]), 1u + 36u) << "the cut and the half circle of 36 pieces";
    GLint depth = -1;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 0) << "every list restores what it saved";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Screenshot("preview-3d");

    // From the top: the rapid along X is dotted red, the move through the keep-out box
    // orange (the machine and its box left out).
    TheGuiParameters.ViewMode = ViewTop;
    TheGuiParameters.ShowMachine = false;
    // The path's middle (X 200, Y 200) in the window's centre, one unit a pixel.
    ViewNavigation& nav = view_->GetNavigation();
    nav.panX = -200.0f;
    nav.panY = -200.0f;
    nav.zoom = nav.zoomTarget = 1.0f;
    view_->Render();
    view_->Render();
    ASSERT_TRUE(view_->MakeCurrent());
    const wxImage top = Screenshot("preview-top");
    int bestRow = -1;
    int bestCount = 0;
    int highlighted = 0;
    for (int y = 0; y < top.GetHeight(); ++y) {
        int count = 0;
        for (int x = 0; x < top.GetWidth(); ++x) {
            const unsigned char* p = top.GetData() + (static_cast<size_t>(y) * top.GetWidth() + x) * 3;
            count += IsRapidRed(p) ? 1 : 0;
            highlighted += IsHighlight(p) ? 1 : 0;
        }
        if (count > bestCount) {
            bestCount = count;
            bestRow = y;
        }
    }
    ASSERT_GE(bestRow, 0) << "a red rapid in sight";
    int runs = 0;
    int first = -1;
    int last = -1;
    bool inRun = false;
    for (int x = 0; x < top.GetWidth(); ++x) {
        const bool red = IsRapidRed(top.GetData() + (static_cast<size_t>(bestRow) * top.GetWidth() + x) * 3);
        if (red && !inRun) ++runs;
        if (red) {
            if (first < 0) first = x;
            last = x;
        }
        inRun = red;
    }
    EXPECT_GE(runs, 10) << "the rapid is dotted: " << bestCount << " red pixels from " << first << " to " << last;
    EXPECT_LT(bestCount, (last - first + 1) * 3 / 4) << "with gaps between the dots";
    EXPECT_GT(highlighted, 20) << "the move through the keep-out box";

    // The tool where the line "G1 Y300" starts, seen from the front: its tip there.
    view_->ToolChange(1);
    TheGuiParameters.ViewMode = ViewFront;
    nav.panX = -200.0f;
    nav.panY = 10.0f; // Z -10 in the middle
    view_->SetToolOnCursor(5);
    EXPECT_EQ(view_->GetToolPosition()[0], 300.0);
    EXPECT_EQ(view_->GetToolPosition()[1], 100.0);
    EXPECT_EQ(view_->GetToolPosition()[2], -10.0);
    view_->Render();
    ASSERT_TRUE(view_->MakeCurrent());
    const WindowBox at5 = PolygonBox(Feedback([&] { view_->Render(); }));
    const std::array<double, 3> tip5 = WindowOf(300, 100, -10);
    ASSERT_GT(at5.polygons, 20u) << "the end mill's facets";
    EXPECT_NEAR((at5.minX + at5.maxX) / 2, tip5[0], 1.5) << "centred on the line's start";
    EXPECT_NEAR(at5.minY, tip5[1], 1.5) << "its tip at the start's Z";
    EXPECT_GT(at5.maxY - at5.minY, 10.0f) << "its body above";
    Screenshot("tool-at-line-5");

    view_->SetToolOnCursor(6); // starts at X 300, Y 300; ends at X 100
    view_->SetToolOnCursor(7); // starts at X 100, Y 300
    view_->Render();
    ASSERT_TRUE(view_->MakeCurrent());
    const WindowBox at7 = PolygonBox(Feedback([&] { view_->Render(); }));
    EXPECT_NEAR((at7.minX + at7.maxX) / 2, WindowOf(100, 300, -10)[0], 1.5);
    view_->SetToolOnCursor(0);
    view_->SetToolOnCursor(99);
    EXPECT_EQ(view_->GetToolPosition()[0], 100.0) << "lines outside the preview change nothing";
    GlobalToolTable.Clear();
    TheGeneralConfig = GeneralConfig();
}

// A preview built again into the stores of the last one: a shorter program draws its own
// pieces only, and the longer one again all of its own; both with the build's own arrays
// as the lists' stores (where the driver takes them, as Mesa's does) and with lists
// copied into buffer objects of the driver's, which draw the same.
TEST_F(GCodeGraficTest, RebuiltPreviewDrawsOnlyItsOwnPieces)
{
    for (size_t axis = 0; axis < 3; ++axis) TheMachineConfig.Axes[axis].MaxVelocity = 100.0;
    TheMachineConfig.MaxAxisVelocity = 100.0;
    ShowLogo();
    const auto preview = [&](const std::string& name, const std::string& text) {
        GCodeParser parser;
        BuildPreview(parser, root_.Write(name, text).string());
        EXPECT_TRUE(parser.IsErrorFree()) << parser.GetMessage();
        EXPECT_TRUE(view_->IsPathComplete());
        view_->Render();
        EXPECT_TRUE(view_->MakeCurrent());
        const std::vector<ListRecord>& lists = view_->GetPathLists();
        EXPECT_EQ(lists.size(), 1u);
        return std::pair{lists.empty() ? 0u : lists[0].id,
                         Feedback([&] { view_->CallPathList(lists.empty() ? 0u : lists[0].id); })};
    };
    // A cut and two half circles of radius 10 (36 pieces each); then the cut and one.
    const std::string circle = "%\nG1 X100 Y100 Z-10 F1200\nG2 X120 Y100 I10 J0\nG2 X100 Y100 I-10 J0\nM30\n";
    const std::string half = "%\nG1 X100 Y100 Z-10 F1200\nG2 X120 Y100 I10 J0\nM30\n";
    std::vector<std::vector<Primitive>> circles;
    std::vector<std::vector<unsigned char>> pictures;
    for (const bool pinned : {true, false}) {
        SCOPED_TRACE(pinned ? "the build's arrays kept" : "copied");
        view_->GetPathPen().AllowPinnedStores(pinned);
        const auto [first, circleDrawn] = preview("circle.nc", circle);
        EXPECT_EQ(view_->GetPathPen().LastListPinned(), pinned) << "Mesa takes the arrays as they are";
        EXPECT_EQ(CountOf(circleDrawn, true), 1u + 36u + 36u);
        const auto [second, halfDrawn] = preview("half.nc", half);
        if (!pinned) {
            EXPECT_EQ(second, first) << "the buffer object of the last preview is used again";
        }
        EXPECT_EQ(CountOf(halfDrawn, true), 1u + 36u) << "nothing of the longer path is left";
        const std::vector<Primitive> again = preview("circle-again.nc", circle).second;
        EXPECT_EQ(CountOf(again, true), 1u + 36u + 36u);
        circles.push_back(again);
        pictures.push_back(NextPicture());
    }
    view_->GetPathPen().AllowPinnedStores(true);
    EXPECT_TRUE(SameLines(circles[0], circles[1])) << "kept and copied lists draw the same lines";
    EXPECT_TRUE(pictures[0] == pictures[1]) << "and the same picture";
    GLint depth = -1;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A picture that stands unchanged for a second lets the renderer give back what it keeps
// of the frame (Mesa's software renderer holds a frame's binned lines until it draws the
// next): no frame is drawn for it, and what the window shows stays.
TEST_F(GCodeGraficTest, AStandingPictureLetsTheRendererGiveItsFrameMemoryBack)
{
    for (size_t axis = 0; axis < 3; ++axis) TheMachineConfig.Axes[axis].MaxVelocity = 100.0;
    TheMachineConfig.MaxAxisVelocity = 100.0;
    ShowMachine();
    // A circle of radius 100 over most of the machine's table, drawn 3000 times.
    GCodeParser parser;
    BuildPreview(parser, root_.Write("circles.nc", CirclesProgram(300, 200, -100, 3000)).string());
    ASSERT_TRUE(parser.IsErrorFree()) << parser.GetMessage();
    const std::uint64_t frames = view_->GetFrameCount();
    now_ += 1000;
    view_->OnIdle();
    ASSERT_EQ(view_->GetFrameCount(), frames + 1);
    const wxImage shown = Screenshot("standing-picture");
    const auto inUse = [] { return static_cast<double>(mallinfo2().uordblks); };
    const double afterFrame = inUse();
    for (const int ms : {0, 500, 499}) {
        now_ += ms;
        view_->OnIdle();
    }
    EXPECT_GT(inUse(), afterFrame - 1e6) << "kept while the picture stood less than a second";
    now_ += 1;
    view_->OnIdle();
    EXPECT_LT(inUse(), afterFrame - 10e6) << "the frame's lines are given back";
    view_->OnIdle();
    EXPECT_EQ(view_->GetFrameCount(), frames + 1) << "no frame drawn for it";
    const wxImage after = Screenshot("standing-picture-after");
    EXPECT_TRUE(std::equal(shown.GetData(), shown.GetData() + 3 * shown.GetWidth() * shown.GetHeight(), after.GetData()))
        << "the window shows the same";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GCodeGraficTest, ALargePathListClosesInSlicesWithTurnsForTheWindowBetween)
{
    for (size_t axis = 0; axis < 3; ++axis) TheMachineConfig.Axes[axis].MaxVelocity = 100.0;
    TheMachineConfig.MaxAxisVelocity = 100.0;
    ShowLogo();
    // Sixteen thousand half circles of 36 pieces: 576,001 vertices of 16 bytes, about 9 MB,
    // more than a slice.
    const std::string text = CirclesProgram(100, 100, 10, 8000);
    // Copied into a buffer object of the driver's (where the driver does not take the
    // build's own arrays as the list's store).
    view_->GetPathPen().AllowPinnedStores(false);
    // Only the pen's turns between slices count; the build's own waits for its second
    // thread come or not as the machine's load has it.
    int turns = 0;
    view_->GetPathPen().SetCloseHook([&] {
        ++turns;
        view_->MakeCurrent();
    });
    GCodeParser parser;
    BuildPreview(parser, root_.Write("circles.nc", text).string());
    view_->GetPathPen().SetCloseHook(nullptr);
    view_->GetPathPen().AllowPinnedStores(true);
    EXPECT_TRUE(parser.IsErrorFree()) << parser.GetMessage();
    EXPECT_FALSE(view_->GetPathPen().LastListPinned());
    EXPECT_GE(turns, 1) << "between the two slices";

    view_->Render();
    ASSERT_TRUE(view_->MakeCurrent());
    const std::vector<ListRecord>& lists = view_->GetPathLists();
    ASSERT_EQ(lists.size(), 1u);
    const std::vector<Primitive> drawn = Feedback([&] { view_->CallPathList(lists[0].id); });
    EXPECT_EQ(CountOf(drawn, true), 1u + 16000u * 36u) << "every piece drawn";
    // The half circles are all alike: whichever slice a piece came in, it is one of the
    // cut's and the two half circles' pieces.
    std::set<std::array<GLfloat, 6>> pieces;
    for (const Primitive& p : drawn)
        if (p.vertices.size() == 2)
            pieces.insert({p.vertices[0][0], p.vertices[0][1], p.vertices[0][2], p.vertices[1][0], p.vertices[1][1],
                           p.vertices[1][2]});
    EXPECT_EQ(pieces.size(), 1u + 2u * 36u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A path too large for one idle step is drawn in slices, one a step (the window processes
// its events between them): the frame is presented with the last slice and shows what the
// frame drawn whole shows. A build begun between two slices leaves the frame, and what it
// had put on OpenGL's stacks goes with it.
TEST_F(GCodeGraficTest, ALargePathIsDrawnInSlicesOneAnIdleStep)
{
    for (size_t axis = 0; axis < 3; ++axis) TheMachineConfig.Axes[axis].MaxVelocity = 100.0;
    TheMachineConfig.MaxAxisVelocity = 100.0;
    ShowMachine();
    // 20,000 rapid moves (dotted and unlit: drawn within a save of attributes, 40,000
    // vertices, more than one part) and then 2,000 circles.
    std::string text = "%\n";
    for (int i = 0; i < 20000; ++i) text += i % 2 ? "G0 X50 Y60\n" : "G0 X250 Y150\n";
    text += CirclesProgram(300, 200, -100, 2000).substr(2);
    GCodeParser parser;
    BuildPreview(parser, root_.Write("large.nc", text).string());
    ASSERT_TRUE(parser.IsErrorFree()) << parser.GetMessage();
    const std::vector<unsigned char> whole = NextPicture();

    const auto stackDepths = [&] {
        EXPECT_TRUE(view_->MakeCurrent());
        GLint attributes = -1, matrices = -1;
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributes);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &matrices);
        return std::make_pair(attributes, matrices);
    };
    // Every reading of the clock takes a slice's time: each part of the path ends a slice.
    const std::uint64_t frames = view_->GetFrameCount();
    view_->InvalidateMachineModel();
    now_ += 100000;
    tick_ = GCodeGrafic::PathSliceMs;
    int steps = 0;
    while (view_->OnIdle() && steps < 100) {
        ++steps;
        EXPECT_EQ(view_->GetFrameCount(), frames) << "presented before its last slice";
        EXPECT_FALSE(view_->IsPictureStanding()) << "a frame still being drawn";
    }
    EXPECT_GE(steps, 4);
    EXPECT_FALSE(view_->IsFramePending());
    EXPECT_EQ(view_->GetFrameCount(), frames + 1);
    EXPECT_TRUE(DrawnPicture() == whole) << "the slices draw what the whole frame draws";
    EXPECT_EQ(stackDepths(), std::make_pair(0, 1));

    // Left between two slices, within the rapid moves' save.
    view_->InvalidateMachineModel();
    now_ += 100000;
    ASSERT_TRUE(view_->OnIdle());
    ASSERT_TRUE(view_->IsFramePending());
    tick_ = 0;
    GCodeParser second;
    BuildPreview(second, root_.Write("small.nc", CirclesProgram(100, 100, 10, 10)).string());
    EXPECT_FALSE(view_->IsFramePending());
    EXPECT_EQ(stackDepths(), std::make_pair(0, 1)) << "what the frame left on the stacks went with it";
    EXPECT_FALSE(view_->IsPictureStanding()) << "the new path is not drawn yet";
    now_ += 100000;
    EXPECT_FALSE(view_->OnIdle()) << "the small path in one step";
    EXPECT_EQ(view_->GetFrameCount(), frames + 2);
    EXPECT_TRUE(view_->IsPictureStanding());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A path of more vertices than one window of two-byte indices reaches (ten thousand half
// circles of 36 pieces, 360,002 vertices): every piece is drawn in its place, with the
// build's arrays kept as the list's stores and copied alike; each half circle starts at
// the vertex the piece before it ended with (it has the same place and normal).
TEST_F(GCodeGraficTest, APathOfManyIndexWindowsDrawsEveryPieceInPlace)
{
    for (size_t axis = 0; axis < 3; ++axis) TheMachineConfig.Axes[axis].MaxVelocity = 100.0;
    TheMachineConfig.MaxAxisVelocity = 100.0;
    ShowLogo();
    const std::string text = CirclesProgram(100, 100, 10, 5000);
    // Once before, so that both pictures follow a frame of the same path.
    {
        GCodeParser parser;
        BuildPreview(parser, root_.Write("first.nc", text).string());
        NextPicture();
    }
    std::vector<std::vector<Primitive>> drawn;
    std::vector<std::vector<unsigned char>> pictures;
    for (const bool pinned : {true, false}) {
        SCOPED_TRACE(pinned ? "the build's arrays kept" : "copied");
        view_->GetPathPen().AllowPinnedStores(pinned);
        GCodeParser parser;
        BuildPreview(parser, root_.Write(pinned ? "kept.nc" : "copied.nc", text).string());
        ASSERT_TRUE(parser.IsErrorFree()) << parser.GetMessage();
        view_->Render();
        ASSERT_TRUE(view_->MakeCurrent());
        const std::vector<ListRecord>& lists = view_->GetPathLists();
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(view_->GetPathPen().LastListPinned(), pinned);
        EXPECT_EQ(view_->GetPathPen().VertexCount(lists[0].id), 2u + 10000u * 36u);
        drawn.push_back(Feedback([&] { view_->CallPathList(lists[0].id); }));
        pictures.push_back(NextPicture());
    }
    view_->GetPathPen().AllowPinnedStores(true);
    EXPECT_EQ(CountOf(drawn[0], true), 1u + 10000u * 36u) << "every piece drawn";
    // The half circles are all alike: a piece drawn from a wrong window would be none of
    // the cut's and the two half circles' pieces.
    std::set<std::array<GLfloat, 6>> pieces;
    for (const Primitive& p : drawn[0])
        if (p.vertices.size() == 2)
            pieces.insert({p.vertices[0][0], p.vertices[0][1], p.vertices[0][2], p.vertices[1][0], p.vertices[1][1],
                           p.vertices[1][2]});
    EXPECT_EQ(pieces.size(), 1u + 2u * 36u);
    // And in the path's order: each piece starts where the one before it ended, across
    // the windows too (a window drawn from the wrong vertex would jump).
    size_t jumps = 0;
    for (size_t i = 1; i < drawn[0].size(); ++i)
        if (drawn[0][i].vertices.size() == 2 && drawn[0][i - 1].vertices.size() == 2 &&
            drawn[0][i].vertices[0] != drawn[0][i - 1].vertices[1])
            ++jumps;
    EXPECT_EQ(jumps, 0u);
    EXPECT_TRUE(SameLines(drawn[0], drawn[1])) << "kept and copied lists draw the same lines";
    EXPECT_TRUE(pictures[0] == pictures[1]) << "and the same picture";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GCodeGraficTest, ALoadedProgramIsFramedInEveryView)
{
    for (size_t axis = 0; axis < 3; ++axis) TheMachineConfig.Axes[axis].MaxVelocity = 100.0;
    TheMachineConfig.MaxAxisVelocity = 100.0;
    TheGuiParameters.ShowCoordSys = false;
    ShowLogo();
    // A pocket of 40 x 30 x 5 far from the machine's centre (X 0..600, Y 0..400).
    GCodeParser parser;
    BuildPreview(parser, root_.Write("pocket.nc", "%\nG0 X100 Y100 Z-10\nG1 X140 F1200\nG1 Y130\nG1 X100 Z-15\n"
                                                  "G1 Y100\nM30\n")
                             .string());
    ASSERT_TRUE(parser.IsErrorFree()) << parser.GetMessage();
    ASSERT_TRUE(view_->IsPathComplete());
    struct Case {
        int menuId;
        const char* name;
    };
    for (const Case c : {Case{GCodeGrafic::MenuView3D, "3d"}, Case{GCodeGrafic::MenuViewTop, "top"},
                         Case{GCodeGrafic::MenuViewFront, "front"}, Case{GCodeGrafic::MenuViewRight, "right"}}) {
        wxCommandEvent choose(wxEVT_MENU, c.menuId);
        view_->GetEventHandler()->ProcessEvent(choose);
        view_->FrameProgram();
        view_->Render();
        ASSERT_TRUE(view_->MakeCurrent());
        Screenshot(std::string("framed-") + c.name);
        float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
        // The rapid from where the machine stands to the pocket leaves the canvas and is cut
        // at its border: the pocket's own lines are measured.
        const auto onBorder = [](const std::array<GLfloat, 3>& v) {
            return v[0] < 0.5f || v[0] > CanvasWidth - 0.5f || v[1] < 0.5f || v[1] > CanvasHeight - 0.5f;
        };
        for (const ListRecord& list : view_->GetPathLists())
            for (const Primitive& p : Feedback([&] { view_->CallPathList(list.id); }))
                if (std::none_of(p.vertices.begin(), p.vertices.end(), onBorder))
                for (const auto& v : p.vertices) {
                    minX = std::min(minX, v[0]);
                    maxX = std::max(maxX, v[0]);
                    minY = std::min(minY, v[1]);
                    maxY = std::max(maxY, v[1]);
                }
        ASSERT_LT(minX, maxX) << c.name << ": nothing drawn";
        // The pocket about the canvas's centre, taking most of it one way.
        EXPECT_NEAR((minX + maxX) / 2, CanvasWidth / 2, CanvasWidth / 20) << c.name;
        EXPECT_NEAR((minY + maxY) / 2, CanvasHeight / 2, CanvasHeight / 20) << c.name;
        EXPECT_GT(std::max((maxX - minX) / CanvasWidth, (maxY - minY) / CanvasHeight), 0.4f) << c.name;
    }
}

TEST_F(GCodeGraficTest, ARightClickThatTurnsNothingOpensTheViewMenu)
{
    ShowMachine();
    wxUIActionSimulator sim;
    int opened = 0;
    int closed = 0;
    view_->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        if (event.GetMenu() != nullptr) ++opened;
        event.Skip();
    });
    view_->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
        if (event.GetMenu() != nullptr) ++closed;
        event.Skip();
    });
    // The menu holds the pointer and keys until it closes: Escape closes it once it stands.
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (opened > closed) sim.Char(WXK_ESCAPE);
    });
    closer.Start(100);
    const wxPoint centre = view_->ClientToScreen(wxPoint(CanvasWidth / 2, CanvasHeight / 2));
    sim.MouseMove(centre);
    PumpPending();
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return opened >= 1 && closed >= opened; })) << opened << " " << closed;
    EXPECT_EQ(view_->GetNavigation().mouseMode, MouseIdle);
    const int menus = opened;

    // A right drag turns the view and opens nothing. It starts away from the click, so
    // that its press does not make a double click with it (which asks for the menu).
    const float rotY = view_->GetNavigation().rotY + view_->GetNavigation().dragRotY;
    const wxPoint start = centre - wxPoint(100, 50);
    sim.MouseMove(start);
    PumpPending();
    sim.MouseDown(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return view_->GetNavigation().mouseMode == MouseTurning; }));
    for (int step = 1; step <= 4; ++step) {
        sim.MouseMove(start + wxPoint(10 * step, 0));
        PumpPending();
    }
    sim.MouseUp(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return view_->GetNavigation().mouseMode == MouseIdle; }));
    PumpPending();
    EXPECT_EQ(opened, menus);
    EXPECT_NE(view_->GetNavigation().rotY + view_->GetNavigation().dragRotY, rotY);

    // A right double click, as the operator may know it, opens the menu too, and its
    // second click chooses nothing from the menu the first one opened.
    wxCommandEvent top(wxEVT_MENU, GCodeGrafic::MenuViewTop);
    view_->GetEventHandler()->ProcessEvent(top);
    const wxPoint elsewhere = centre + wxPoint(120, 60);
    sim.MouseMove(elsewhere);
    PumpPending();
    sim.MouseDblClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return opened > menus && closed >= opened; })) << opened << " " << closed;
    PumpPending();
    EXPECT_EQ(TheGuiParameters.ViewMode, ViewTop);
    closer.Stop();
}
