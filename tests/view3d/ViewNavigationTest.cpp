// The view modes, resets and mouse steps of the 3D view, headless.
#include "view3d/ViewNavigation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives a ViewNavigation through presses, moves, wheel steps and resets without a GL context, and
// judges the outcome by its public fields and by where points land in an 800 x 600 window. The 3D
// tests start from Scene3D and project through Matrices3D, while the orthographic ones run points
// through ApplyViewTransform. Order matters in both: an orthographic wheel step counts only once a
// frame has taken it over, and an asked-for reset waits for BeginFrame. Three axis conventions
// meet here: machine axes, the pivot with Y mirrored, and GL points (x, z, -y).
constexpr int Width = 800;
constexpr int Height = 600;
// A machine of 600 x 400 x 100 (X 0..600, Y 0..400, Z -100..0), centre Y mirrored.
const std::array<float, 3> MachineCenter{300.0f, -200.0f, -50.0f};
const std::array<float, 3> PathCenter{10.0f, 20.0f, 30.0f};

// The far plane is twice the machine's diagonal: the root of 600² + 400² + 100² is about 728,
// which gives 1456. The pan scale follows from it, 1.456 * 1.3 / 10 or about 0.189, and
// LeftDragPans counts on that value. Both are set by hand because no machine model is loaded here.
ViewNavigation Scene3D()
{
    ViewNavigation n;
    n.farPlane = 1456.0f;
    n.panScale = 1456.0f / 1000.0f * 1.3f / 10.0f;
    n.ResetView(View3D, Width, Height, PathCenter, MachineCenter);
    return n;
}

// The window point (GL y upward) of a GL point in the current 3D view.
Vector3 WindowOf(ViewNavigation& n, const Vector3& p)
{
    const ViewMatrices v = n.Matrices3D(Width, Height);
    Vector3 w;
    EXPECT_TRUE(ProjectPoint(p, v.modelView, v.projection, v.viewport, w));
    return w;
}

// The pivot keeps machine Y already negated, so swapping its last two entries is enough for the GL
// point (x, z, -y): the machine centre {300, -200, -50} becomes (300, -50, -200). Negating again
// would put it on the wrong side.
Vector3 PivotGl(const ViewNavigation& n) { return {n.pivot[0], n.pivot[2], n.pivot[1]}; }

// The scene point under a mouse position at the pivot's depth.
Vector3 PointUnderCursor(ViewNavigation& n, int x, int y)
{
    // A mouse position is a ray, not a point, so a depth has to be chosen: the pivot's window
    // depth. Mouse y counts downward and GL y upward, hence Height - y, which makes row 140 the GL
    // row 460.
    const ViewMatrices v = n.Matrices3D(Width, Height);
    const Vector3 pivot = WindowOf(n, PivotGl(n));
    Vector3 p;
    EXPECT_TRUE(UnprojectPoint({double(x), double(Height - y), pivot[2]}, v.modelView, v.projection, v.viewport, p));
    return p;
}

// A frame of an orthographic view: takes over the zoom target.
void OrthoFrame(ViewNavigation& n, int mode)
{
    // The matrix is thrown away; the call is made for its effect on n.zoom.
    Matrix4 m = IdentityMatrix4();
    n.ApplyViewTransform(m, mode, Width, Height);
}

} // namespace

TEST(ViewNavigation, OrthoWheelStepsStartFromTheZoomOfTheLastFrame)
{
    ViewNavigation n;
    for (int i = 0; i < 10; ++i) {
        n.Wheel(120, 400, 300, ViewTop, Width, Height, true);
        OrthoFrame(n, ViewTop);
    }
    EXPECT_NEAR(n.zoom, std::pow(1.05, 10), 1e-5) << "about 1.629 with a frame after each step";

    ViewNavigation burst;
    // Each step computes its target from the zoom of the last frame, which stays 1 during the
    // burst, so every one of the ten steps asks for 1.05 again.
    for (int i = 0; i < 10; ++i) burst.Wheel(120, 400, 300, ViewFront, Width, Height, true);
    OrthoFrame(burst, ViewFront);
    EXPECT_FLOAT_EQ(burst.zoom, 1.05f) << "ten steps between two frames count once";

    ViewNavigation in;
    int steps = 0;
    // After 94 steps the zoom is about 98.1, and the 95th would give 103 but stops at the limit
    // 100. The bound of 200 steps ends the loop should the limit never be reached.
    while (in.zoom < 100.0f && steps < 200) {
        in.Wheel(120, 0, 0, ViewRight, Width, Height, true);
        OrthoFrame(in, ViewRight);
        ++steps;
    }
    EXPECT_EQ(steps, 95);
    EXPECT_FLOAT_EQ(in.zoom, 100.0f);

    ViewNavigation out;
    steps = 0;
    // A step out divides by 1.05 rather than multiplying by 0.95: 61 steps leave about 0.051 and
    // the 62nd stops at 0.05. Multiplying by 0.95 would get there in 59.
    while (out.zoom > 0.05f && steps < 200) {
        out.Wheel(-120, 0, 0, ViewTop, Width, Height, true);
        OrthoFrame(out, ViewTop);
        ++steps;
    }
    EXPECT_EQ(steps, 62);
    EXPECT_FLOAT_EQ(out.zoom, 0.05f);
}

TEST(ViewNavigation, ThreeDWheelNarrowsTheFieldThenWidensItAndLowersTheScale)
{
    ViewNavigation n = Scene3D();
    n.Wheel(120, 400, 300, View3D, Width, Height, true);
    EXPECT_FLOAT_EQ(n.fieldOfView, 43.0f);
    EXPECT_FLOAT_EQ(n.zoom, 1.0f);

    n.fieldOfView = 5.0f;
    // Steps are 2 degrees wide in general and 1 degree in a narrow field: 5 goes to 3, then 2,
    // then 1, where it stays. On the way out 3 still goes to 4 by one, and from 4 on the steps are
    // 2 again.
    const float expectedIn[] = {3, 2, 1, 1, 1};
    for (float expected : expectedIn) {
        n.Wheel(120, 400, 300, View3D, Width, Height, true);
        EXPECT_FLOAT_EQ(n.fieldOfView, expected);
    }
    const float expectedOut[] = {2, 3, 4, 6, 8, 10};
    for (float expected : expectedOut) {
        n.Wheel(-120, 400, 300, View3D, Width, Height, true);
        EXPECT_FLOAT_EQ(n.fieldOfView, expected);
    }
    // From 10 degrees, 17 steps reach 44 and the next one stops at 45. The steps left over can no
    // longer widen the field and lower the scale instead.
    for (int i = 0; i < 30; ++i) n.Wheel(-120, 400, 300, View3D, Width, Height, true);
    EXPECT_FLOAT_EQ(n.fieldOfView, 45.0f) << "44 widens to the limit 45";
    EXPECT_LT(n.zoom, 1.0f);

    ViewNavigation scale = Scene3D();
    scale.Wheel(-120, 400, 300, View3D, Width, Height, true);
    EXPECT_FLOAT_EQ(scale.zoom, 0.95f);
    // The scale falls by 0.05 a step, so 17 of these 40 steps take it from 0.95 to the floor of
    // 0.1 and the others change nothing. The comparison allows for the rounding that repeated
    // float steps gather.
    for (int i = 0; i < 40; ++i) scale.Wheel(-120, 400, 300, View3D, Width, Height, true);
    EXPECT_NEAR(scale.zoom, 0.1f, 1e-6);
    scale.Wheel(120, 400, 300, View3D, Width, Height, true);
    EXPECT_NEAR(scale.zoom, 0.15f, 1e-6) << "zooming in first brings the scale back up";
    EXPECT_FLOAT_EQ(scale.fieldOfView, 45.0f);

    ViewNavigation noContext = Scene3D();
    noContext.Wheel(120, 400, 300, View3D, Width, Height, false);
    EXPECT_FLOAT_EQ(noContext.fieldOfView, 45.0f) << "no GL context: the 3D step does nothing";
}

TEST(ViewNavigation, ThreeDWheelKeepsTheScenePointUnderTheCursor)
{
    ViewNavigation n = Scene3D();
    n.rotY = 25.0f;
    const int x = 610;
    const int y = 140;
    // The field runs 45, 43, 41, 39 and back to 41, so the pan is checked for zooming in and out.
    // The point is taken anew before each step and must project to the same pixel after it; only x
    // and y are compared, as its depth may change.
    for (int rotation : {120, 120, 120, -120}) {
        const Vector3 a = PointUnderCursor(n, x, y);
        const float pan = n.panX;
        n.Wheel(rotation, x, y, View3D, Width, Height, true);
        const Vector3 w = WindowOf(n, a);
        EXPECT_NEAR(w[0], x, 1e-3);
        EXPECT_NEAR(w[1], Height - y, 1e-3);
        EXPECT_NE(n.panX, pan) << "an off-centre zoom pans";
    }
}

TEST(ViewNavigation, RightDragTurnsByOneDegreePerPixelOnTheNextMove)
{
    ViewNavigation n = Scene3D();
    const float rotX = n.rotX;
    const float rotY = n.rotY;
    n.Press(MouseButton::Right, 100, 100);
    EXPECT_EQ(n.mouseMode, MouseTurning);
    n.Move(110, 105, View3D, Width, Height);
    EXPECT_FLOAT_EQ(n.dragRotY, 10.0f);
    EXPECT_FLOAT_EQ(n.dragRotX, 5.0f);
    // A move first adds the pending drag angles to rotX and rotY and then stores its own.
    // Repeating the same position therefore adds the 10 and 5 degrees of the move before, with
    // nothing new pending. The angle on screen is the sum of both fields.
    n.Move(110, 105, View3D, Width, Height);
    EXPECT_FLOAT_EQ(n.rotY, rotY + 10.0f);
    EXPECT_FLOAT_EQ(n.rotX, rotX + 5.0f);
    EXPECT_FALSE(n.Release(MouseButton::Right, false, 110, 105));
    EXPECT_EQ(n.mouseMode, MouseIdle);
    EXPECT_FALSE(n.grabValid);
}

TEST(ViewNavigation, GrabbedPointFollowsTheCursorWhileTheSceneTurns)
{
    ViewNavigation n = Scene3D();
    n.Press(MouseButton::Right, 500, 200);
    // The background under the cursor (depth 1): the point at the pivot's depth.
    n.TakeGrabPoint(500, 200, 1.0f, Width, Height);
    ASSERT_TRUE(n.grabValid);
    const Vector3 pivot = WindowOf(n, PivotGl(n));
    Vector3 w = WindowOf(n, n.grabPoint);
    EXPECT_NEAR(w[0], 500, 1e-6);
    EXPECT_NEAR(w[1], Height - 200, 1e-6);
    EXPECT_NEAR(w[2], pivot[2], 1e-9);

    // Only the first element names its type: the list's element type is deduced from it, and the
    // other two braces convert to it.
    for (auto [x, y] : {std::pair{530, 220}, {560, 180}, {600, 260}}) {
        n.Move(x, y, View3D, Width, Height);
        w = WindowOf(n, n.grabPoint);
        EXPECT_NEAR(w[0], x, 1e-3);
        EXPECT_NEAR(w[1], Height - y, 1e-3);
    }

    // Something drawn under the cursor: its depth.
    n.Press(MouseButton::Right, 300, 300);
    n.TakeGrabPoint(300, 300, 0.25f, Width, Height);
    EXPECT_NEAR(WindowOf(n, n.grabPoint)[2], 0.25, 1e-9);
    // The pixel is in GL rows and clamped to the canvas. Mouse row 900 gives 600 - 900 = -300 and
    // so row 0; mouse row -5 gives 605 and so the top row 599.
    EXPECT_EQ(ViewNavigation::GrabDepthPixel(-5, 900, Width, Height), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(ViewNavigation::GrabDepthPixel(900, -5, Width, Height), (std::array<int, 2>{Width - 1, Height - 1}));
}

TEST(ViewNavigation, LeftDragPans)
{
    ViewNavigation front;
    front.zoom = front.zoomTarget = 2.0f;
    front.Press(MouseButton::Left, 100, 100);
    front.Move(200, 100, ViewFront, Width, Height);
    EXPECT_FLOAT_EQ(front.panX, 50.0f) << "100 pixels at zoom 2";
    front.Move(200, 140, ViewFront, Width, Height);
    EXPECT_FLOAT_EQ(front.panY, -20.0f) << "down on the screen";

    ViewNavigation n = Scene3D();
    n.Press(MouseButton::Left, 100, 100);
    n.Move(110, 100, View3D, Width, Height);
    // Ten pixels in a field of 45 degrees: 10 * (9 + 1) * 0.189 is about 18.9. Each move counts
    // from the position of the one before, so the next move to 120 is again ten pixels, now 10 * 2
    // / 40 = 0.5.
    EXPECT_NEAR(n.panX, 10 * (45.0f / 5.0f + 1.0f) * n.panScale, 1e-4);
    n.fieldOfView = 2.0f;
    n.panX = 0;
    n.Move(120, 100, View3D, Width, Height);
    EXPECT_FLOAT_EQ(n.panX, 10 * 2.0f / 40.0f) << "a narrow field pans by the field alone";
    n.Release(MouseButton::Left, false, 120, 100);
    n.Move(200, 200, View3D, Width, Height);
    EXPECT_FLOAT_EQ(n.panX, 0.5f) << "no button: no pan";
}

TEST(ViewNavigation, LeftDoubleClickTogglesTheCentreAndResetsAtTheNextFrame)
{
    ViewNavigation n = Scene3D();
    n.pivotOnPath = true;
    // Every value is moved off its default, so that the checks below tell what the reset restores
    // from what it leaves alone.
    n.rotX = 80;
    n.rotY = 15;
    n.panX = 33;
    n.zoom = 0.5f;
    n.fieldOfView = 9;
    n.Release(MouseButton::Left, true, 10, 10);
    EXPECT_FALSE(n.pivotOnPath);
    EXPECT_EQ(n.mouseMode, MouseResetAsked);
    EXPECT_TRUE(n.BeginFrame(View3D, Width, Height, PathCenter, MachineCenter));
    EXPECT_EQ(n.mouseMode, MouseIdle);
    EXPECT_EQ(n.pivot, MachineCenter);
    EXPECT_FLOAT_EQ(n.rotX, 37.0f);
    EXPECT_FLOAT_EQ(n.rotY, 15.0f) << "a reset keeps the turn about the vertical";
    EXPECT_FLOAT_EQ(n.fieldOfView, 45.0f);
    EXPECT_FLOAT_EQ(n.zoom, 1.0f);
    EXPECT_FLOAT_EQ(n.panX, 0.0f);

    // A left release before the frame cancels the reset; the centre has toggled anyway.
    n.Release(MouseButton::Left, true, 10, 10);
    n.Release(MouseButton::Left, false, 10, 10);
    EXPECT_TRUE(n.pivotOnPath);
    EXPECT_FALSE(n.BeginFrame(View3D, Width, Height, PathCenter, MachineCenter));
    // The flag now says path while the pivot is still the machine's: the two agree again only when
    // a reset runs, as toggling the flag moves nothing by itself.
    EXPECT_EQ(n.pivot, MachineCenter);
}

TEST(ViewNavigation, RightDoubleClickAsksForTheMenuAndMiddleReleaseIsUndoneByAFrame)
{
    ViewNavigation n = Scene3D();
    n.grabValid = true;
    EXPECT_TRUE(n.Release(MouseButton::Right, true, 1, 1));
    EXPECT_FALSE(n.grabValid);
    n.Release(MouseButton::Middle, false, 1, 1);
    EXPECT_EQ(n.mouseMode, MouseMiddleReleased);
    n.BeginFrame(View3D, Width, Height, PathCenter, MachineCenter);
    EXPECT_EQ(n.mouseMode, MouseIdle);
}

TEST(ViewNavigation, ResetCentresEachModeOnPathOrMachine)
{
    // The machine centre in machine axes (it is kept Y mirrored).
    const std::array<float, 3> machine{MachineCenter[0], -MachineCenter[1], MachineCenter[2]};
    for (int mode : {ViewTop, ViewFront, ViewRight}) {
        for (bool onPath : {true, false}) {
            ViewNavigation n;
            n.pivotOnPath = onPath;
            // A pan left over from before must not shift the centre.
            n.panX = 99;
            n.ResetView(mode, Width, Height, PathCenter, MachineCenter);
            Matrix4 m = IdentityMatrix4();
            n.ApplyViewTransform(m, mode, Width, Height);
            const std::array<float, 3>& c = onPath ? PathCenter : machine;
            // Machine (x, y, z) is the GL point (x, z, -y).
            const Vector4 w = TransformPoint4(m, {c[0], c[2], -c[1], 1});
            EXPECT_NEAR(w[0], Width / 2, 1e-3) << "mode " << mode << " on path " << onPath;
            EXPECT_NEAR(w[1], Height / 2, 1e-3) << "mode " << mode << " on path " << onPath;
        }
    }
    ViewNavigation onPath;
    onPath.pivotOnPath = true;
    onPath.ResetView(View3D, Width, Height, PathCenter, MachineCenter);
    EXPECT_EQ(onPath.pivot, (std::array<float, 3>{10, -20, 30})) << "the path centre mirrored";
}

TEST(ViewNavigation, OrthoViewsShowTheMachineAxesOnScreen)
{
    // Top: X right, Y up; front: X right, Z up; right: Y right, Z up.
    struct Case {
        const char* name;
        int mode;
        Vector3 glDirection; // a GL direction of unit length
        double dx, dy;       // its window motion
    };
    const Case cases[] = {
        {"top: machine +Y up", ViewTop, {0, 0, -1}, 0, 1},
        {"top: machine +X right", ViewTop, {1, 0, 0}, 1, 0},
        {"front: machine +Z up", ViewFront, {0, 1, 0}, 0, 1},
        {"right: machine +Y right", ViewRight, {0, 0, -1}, 1, 0},
        {"right: machine +Z up", ViewRight, {0, 1, 0}, 0, 1},
    };
    for (const Case& c : cases) {
        // A new navigation has zoom 1 and no pan, so a GL unit is a pixel, and the difference of
        // the two transformed points is the direction itself on screen.
        ViewNavigation n;
        Matrix4 m = IdentityMatrix4();
        n.ApplyViewTransform(m, c.mode, Width, Height);
        const Vector4 o = TransformPoint4(m, {0, 0, 0, 1});
        const Vector4 p = TransformPoint4(m, {c.glDirection[0], c.glDirection[1], c.glDirection[2], 1});
        EXPECT_NEAR(p[0] - o[0], c.dx, 1e-12) << c.name;
        EXPECT_NEAR(p[1] - o[1], c.dy, 1e-12) << c.name;
        EXPECT_NEAR(o[0], Width / 2, 1e-12) << c.name;
    }
}

TEST(ViewNavigation, RightClickWithoutTurningAsksForTheMenu)
{
    // A click may shake by a pixel or two; a drag beyond that turned the view.
    struct Case {
        const char* name;
        int moveX, moveY;
        bool menu;
    };
    const Case cases[] = {
        {"still", 0, 0, true},
        {"jitter", ViewNavigation::ClickJitter, -ViewNavigation::ClickJitter, true},
        {"turned across", ViewNavigation::ClickJitter + 1, 0, false},
        {"turned up and back", 0, -20, false},
    };
    for (const Case& c : cases) {
        ViewNavigation n = Scene3D();
        n.Press(MouseButton::Right, 200, 200);
        n.Move(200 + c.moveX, 200 + c.moveY, View3D, Width, Height);
        // The release is at the pressed point in every case, so it is the moves in between that
        // decide: coming back to the start after 20 pixels still counts as a turn.
        if (c.moveY == -20) n.Move(200, 200, View3D, Width, Height);
        EXPECT_EQ(n.Release(MouseButton::Right, false, 200, 200), c.menu) << c.name;
        EXPECT_EQ(n.mouseMode, MouseIdle) << c.name;
    }
}

TEST(ViewNavigation, FramingPutsTheWholeBoxOnTheCanvasAndFillsIt)
{
    // Boxes of machine axes about the path centre: a small part, a flat plate, one larger
    // than the machine (the 3D view lowers its scale below 1 for it).
    const std::array<float, 3> boxes[] = {{40, 30, 10}, {200, 5, 0}, {3000, 2000, 500}};
    for (int mode : {View3D, ViewTop, ViewFront, ViewRight}) {
        for (const auto& size : boxes) {
            ViewNavigation n = Scene3D();
            n.pivotOnPath = true;
            n.ResetView(mode, Width, Height, PathCenter, MachineCenter);
            // The reset has to come first: FrameBox is given only a size, and it is the reset that
            // centres the view on the path, where the box lies.
            n.FrameBox(mode, Width, Height, size);
            Matrix4 orthoView = IdentityMatrix4();
            if (mode != View3D) n.ApplyViewTransform(orthoView, mode, Width, Height);
            double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
            // The three bits of the corner number choose the side on each axis. Corner 5 (binary
            // 101) of the first box is (10 + 20, 20 - 15, 30 + 5) = (30, 5, 35), or (30, 35, -5)
            // in GL.
            for (int corner = 0; corner < 8; ++corner) {
                std::array<float, 3> p{};
                for (int axis = 0; axis < 3; ++axis)
                    p[axis] = PathCenter[axis] + ((corner >> axis) & 1 ? 0.5f : -0.5f) * size[axis];
                // Machine (x, y, z) is the GL point (x, z, -y).
                const Vector3 gl{p[0], p[2], -p[1]};
                Vector3 w;
                if (mode == View3D) {
                    w = WindowOf(n, gl);
                } else {
                    const Vector4 v = TransformPoint4(orthoView, {gl[0], gl[1], gl[2], 1});
                    w = {v[0], v[1], v[2]};
                }
                minX = std::min(minX, w[0]);
                maxX = std::max(maxX, w[0]);
                minY = std::min(minY, w[1]);
                maxY = std::max(maxY, w[1]);
            }
            const std::string name = "mode " + std::to_string(mode) + ", box " + std::to_string(size[0]);
            EXPECT_GE(minX, 0.0) << name;
            EXPECT_LE(maxX, Width) << name;
            EXPECT_GE(minY, 0.0) << name;
            EXPECT_LE(maxY, Height) << name;
            // The box takes most of the canvas one way or the other.
            EXPECT_GT(std::max((maxX - minX) / Width, (maxY - minY) / Height), 0.4) << name;
        }
    }
}

TEST(ViewNavigation, FramingAnEmptyBoxKeepsTheReset)
{
    // A box without size offers no extent to fit a zoom to, so the reset's scale and field must
    // stand in every mode.
    for (int mode : {View3D, ViewTop, ViewFront, ViewRight}) {
        ViewNavigation n = Scene3D();
        n.ResetView(mode, Width, Height, PathCenter, MachineCenter);
        n.FrameBox(mode, Width, Height, {0, 0, 0});
        EXPECT_FLOAT_EQ(n.zoom, 1.0f) << mode;
        EXPECT_FLOAT_EQ(n.fieldOfView, ViewNavigation::DefaultFieldOfView) << mode;
    }
}
