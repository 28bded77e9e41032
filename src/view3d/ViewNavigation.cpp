/*
 * Turns mouse and wheel input into pan, turn, zoom and field of view, and builds the projection
 * and view matrices from that shared state. Press sets a mode, Move applies the distance from the
 * last stored position according to that mode, and Release ends it or leaves a request for
 * BeginFrame. In the 3D view, Move and Wheel build the matrices, find where a scene point lies
 * relative to the cursor and correct the pan by the difference. In the orthographic views a wheel
 * step sets a target zoom, which the next ApplyViewTransform takes over.
 */
#include "view3d/ViewNavigation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double DegreesToRadians = 0.017453292519943295;
// The orthographic projection in pixels keeps everything within this depth.
constexpr double OrthoDepth = 50000.0;
// Wheel steps of the orthographic views.
constexpr float OrthoZoomFactor = 1.05f;
constexpr float OrthoZoomMin = 0.05f;
constexpr float OrthoZoomMax = 100.0f;
// Wheel steps of the 3D view: the scale between these, then the field of view.
constexpr float ZoomStep = 0.05f;
constexpr float ZoomMin = 0.1f;
constexpr float FieldOfViewMin = 1.0f;
// Panning the 3D view below this field of view pans by the field of view alone.
constexpr float NarrowFieldOfView = 4.0f;

bool IsOrtho(int viewMode) { return viewMode == ViewTop || viewMode == ViewFront || viewMode == ViewRight; }

// The GL point of a pivot kept with Y mirrored.
Vector3 PivotPoint(const std::array<float, 3>& pivot) { return {pivot[0], pivot[2], pivot[1]}; }

} // namespace

// The scales are the cotangent of half the field of view, the x one divided by the aspect. A field
// of 90 degrees on an 800 x 400 canvas gives projScaleY 1, aspect 2 and projScaleX 0.5. The height
// must not be zero.
void ViewNavigation::UpdateProjection(int width, int height)
{
    aspect = static_cast<float>(width) / static_cast<float>(height);
    projScaleY = 1.0f / std::tan(fieldOfView / 2.0f * static_cast<float>(DegreesToRadians));
    projScaleX = projScaleY / aspect;
}

Matrix4 ViewNavigation::Projection(int viewMode, bool emptyScene, int width, int height)
{
    // Must run first, because the frustum's width below uses the aspect it stores.
    UpdateProjection(width, height);
    const double farDistance = static_cast<double>(farPlane) + farExtra;
    if (viewMode == View3D || emptyScene) {
        // Half the height of the near plane: fieldOfView / 360 x Pi is half the angle in radians.
        const double e = std::tan(fieldOfView / 360.0 * Pi) * nearPlane;
        const double f = e * aspect;
        return FrustumMatrix4(-f, f, -e, e, nearPlane, farDistance);
    }
    // One unit is one pixel with the origin at the bottom left, which is why ApplyViewTransform
    // first moves to the canvas centre.
    return OrthoMatrix4(0.0, width, 0.0, height, -OrthoDepth, OrthoDepth);
}

// Read the 3D calls from the bottom up to follow a point: it is moved so that the pivot is the
// origin, turned, scaled, then panned and pushed away from the eye. As the pan comes after turn
// and scale, it is in eye units, and Move and Wheel can add eye-space differences to it directly.
void ViewNavigation::ApplyViewTransform(Matrix4& m, int viewMode, int width, int height)
{
    if (viewMode == View3D) {
        // A farPlane of 10100 puts the pivot 5000 in front of the eye. FrameBox calculates with
        // the same distance, so the two must change together.
        Translate(m, panX, panY, (static_cast<double>(farPlane) - 100.0) / -2.0);
        Scale(m, zoom, zoom, zoom);
        // The latest drag step is kept apart from the turn gathered so far; Move adds it to rotX
        // and rotY before storing the next one.
        Rotate(m, dragRotX, 1, 0, 0);
        Rotate(m, dragRotY, 0, 1, 0);
        Rotate(m, rotX, 1, 0, 0);
        Rotate(m, rotY, 0, 1, 0);
        Translate(m, -pivot[0], -pivot[2], -pivot[1]);
        return;
    }
    if (!IsOrtho(viewMode)) return;
    Translate(m, width / 2, height / 2, 0);
    ApplyZoom(m);
    if (viewMode == ViewTop) {
        // The same as a turn by +90 degrees: a GL z of 10 lands at -10 on the vertical axis, so
        // mirrored machine Y points up on the canvas.
        Rotate(m, -270, 1, 0, 0);
        Rotate(m, 0, 0, 1, 0);
    } else if (viewMode == ViewRight) {
        Rotate(m, -360, 1, 0, 0);
        // A GL z of 10 lands at -10 across, so machine Y runs to the right.
        Rotate(m, -90, 0, 1, 0);
    }
}

void ViewNavigation::ApplyZoom(Matrix4& m)
{
    const double c = panX;
    const double d = panY;
    // The offset for a new target needs the old zoom too, so zoom changes after the Translate.
    // From zoom 1 to 2 with a pan of 10, the offset is 1 x 10 + 10 x 2 = 30.
    if (zoomTarget != zoom) {
        Translate(m, zoom * c + c * zoomTarget, zoom * d + d * zoomTarget, 0);
        zoom = zoomTarget;
    } else {
        // Together with the scale and the move by minus the pan below, this places p at zoom x (p
        // + pan). With pan 10, zoom 2 and p = 5: 2 x (5 - 10) + 40 = 30.
        Translate(m, 2 * c * zoom, 2 * d * zoom, 0);
    }
    // Depth is not scaled, so zooming in cannot push the scene beyond OrthoDepth.
    Scale(m, zoom, zoom, 1);
    Translate(m, -c, -d, 0);
}

// The result is a snapshot: after a change to pan, turn, zoom or field of view it must be built
// again. The viewport counts y from the bottom, so callers pass height minus the mouse y.
ViewMatrices ViewNavigation::Matrices3D(int width, int height)
{
    ViewMatrices v;
    v.viewport = {0, 0, width, height};
    v.projection = Projection(View3D, false, width, height);
    v.modelView = IdentityMatrix4();
    ApplyViewTransform(v.modelView, View3D, width, height);
    return v;
}

void ViewNavigation::ResetView(int viewMode, int width, int height, const std::array<float, 3>& pathCenter,
                               const std::array<float, 3>& machineCenter)
{
    fieldOfView = DefaultFieldOfView;
    UpdateProjection(width, height);
    panX = panY = 0.0f;
    zoom = zoomTarget = 1.0f;
    if (viewMode == View3D) {
        // The pivot is held with Y mirrored, so the path centre's Y is negated here, while
        // machineCenter is taken as it comes. The orthographic branch below needs unmirrored Y and
        // therefore negates the other one.
        pivot = pivotOnPath ? std::array<float, 3>{pathCenter[0], -pathCenter[1], pathCenter[2]} : machineCenter;
        rotX = ResetTurnX;
        return;
    }
    // The orthographic views draw a point p at the canvas centre plus zoom x (p + pan), p
    // in the two machine axes the view shows across and up: the pan is minus the centre's.
    const std::array<float, 3> centre =
        pivotOnPath ? pathCenter : std::array<float, 3>{machineCenter[0], -machineCenter[1], machineCenter[2]};
    // A centre of (100, 40, 20) in the front view gives the pan (-100, -20), and zoom x (100 -
    // 100) = 0 puts it on the canvas centre at whatever zoom.
    switch (viewMode) {
    case ViewTop:
        panX = -centre[0];
        panY = -centre[1];
        break;
    case ViewFront:
        panX = -centre[0];
        panY = -centre[2];
        break;
    case ViewRight:
        panX = -centre[1];
        panY = -centre[2];
        break;
    default:
        break;
    }
}

void ViewNavigation::Press(MouseButton button, int x, int y)
{
    mouseX = x;
    mouseY = y;
    if (button == MouseButton::Left) {
        mouseMode = MousePanning;
    } else if (button == MouseButton::Right) {
        mouseMode = MouseTurning;
        // Until TakeGrabPoint supplies a point for this press, Move turns the scene without
        // correcting the pan.
        grabValid = false;
        // Move measures from this position to tell a click from a drag.
        rightPressX = x;
        rightPressY = y;
        rightDragged = false;
    }
}

std::array<int, 2> ViewNavigation::GrabDepthPixel(int x, int y, int width, int height)
{
    const int cx = ClampInt(x, 0, width - 1);
    const int cy = ClampInt(y, 0, height - 1);
    // Mouse rows count from the top and GL rows from the bottom: in a height of 600, row 0 becomes
    // 599 and row 599 becomes 0.
    return {cx, ClampInt(height - cy - 1, 0, height - 1)};
}

void ViewNavigation::TakeGrabPoint(int x, int y, float depth, int width, int height)
{
    const ViewMatrices v = Matrices3D(width, height);
    const int cx = ClampInt(x, 0, width - 1);
    const int cy = ClampInt(y, 0, height - 1);
    // Depth 0.5 is the last resort, used when the depth read is at either end of its range and the
    // pivot cannot be projected.
    double z = 0.5;
    if (depth > 0.0f && depth < 1.0f) {
        z = depth;
    } else {
        Vector3 window;
        if (ProjectPoint(PivotPoint(pivot), v.modelView, v.projection, v.viewport, window)) z = window[2];
    }
    Vector3 object;
    // Uses height minus y without the extra 1 of GrabDepthPixel, exactly as Move does, so the
    // first move does not shift the scene. If this fails, grabValid keeps its value.
    if (UnprojectPoint({static_cast<double>(cx), static_cast<double>(height - cy), z}, v.modelView, v.projection,
                       v.viewport, object)) {
        grabPoint = object;
        grabValid = true;
    }
}

bool ViewNavigation::Release(MouseButton button, bool doubleClick, int x, int y)
{
    mouseX = x;
    mouseY = y;
    if (doubleClick && button == MouseButton::Left) {
        // The reset waits for BeginFrame, which receives the centres it needs. The flipped flag
        // makes successive double clicks alternate between the path centre and the machine centre.
        mouseMode = MouseResetAsked;
        pivotOnPath = !pivotOnPath;
        return false;
    }
    if (doubleClick && button == MouseButton::Right) {
        grabValid = false;
        return true;
    }
    switch (button) {
    case MouseButton::Left:
        mouseMode = MouseIdle;
        break;
    case MouseButton::Right:
        grabValid = false;
        mouseMode = MouseIdle;
        // A click that turned nothing asks for the menu.
        return !rightDragged;
    case MouseButton::Middle:
        mouseMode = MouseMiddleReleased;
        break;
    }
    return false;
}

void ViewNavigation::Move(int x, int y, int viewMode, int width, int height)
{
    const int dx = x - mouseX;
    const int dy = y - mouseY;
    if (mouseMode == MouseTurning) {
        // Measured from the press position and not from the last move, so a slow drag in small
        // steps still counts. Once set, the flag holds until the next right press.
        if (std::abs(x - rightPressX) > ClickJitter || std::abs(y - rightPressY) > ClickJitter) rightDragged = true;
        // The previous step joins the stored turn before the new one replaces it, otherwise it
        // would be lost. One pixel is one degree: dx = 5 turns by 5 degrees about Y.
        rotX += dragRotX;
        rotY += dragRotY;
        dragRotY = static_cast<float>(dx);
        dragRotX = static_cast<float>(dy);
        if (viewMode == View3D && grabValid) {
            // The grabbed point follows the cursor while the scene turns.
            const ViewMatrices v = Matrices3D(width, height);
            Vector3 window;
            Vector3 q;
            // Projecting the grabbed point gives its depth after the new turn; the cursor is then
            // unprojected at that same depth to find where the point ought to be.
            if (ProjectPoint(grabPoint, v.modelView, v.projection, v.viewport, window) &&
                UnprojectPoint({static_cast<double>(ClampInt(x, 0, width - 1)),
                                static_cast<double>(height - ClampInt(y, 0, height - 1)), window[2]},
                               v.modelView, v.projection, v.viewport, q)) {
                // Compared in eye space, where the pan acts. If the grabbed point is at x = 10 and
                // the cursor at x = 13, panX grows by 3.
                const Vector4 a = TransformPoint4(v.modelView, {grabPoint[0], grabPoint[1], grabPoint[2], 1.0});
                const Vector4 b = TransformPoint4(v.modelView, {q[0], q[1], q[2], 1.0});
                panX += static_cast<float>(b[0] - a[0]);
                panY += static_cast<float>(b[1] - a[1]);
            }
        }
    } else if (mouseMode == MousePanning) {
        if (viewMode == View3D) {
            // Pan units per pixel, smaller for a narrower field so that a magnified scene does not
            // race away: a field of 2 gives 0.05, a field of 20 gives 5 x panScale.
            const float f = fieldOfView < NarrowFieldOfView ? fieldOfView / 40.0f : (fieldOfView / 5.0f + 1.0f) * panScale;
            panX += static_cast<float>(dx) * f;
            panY -= static_cast<float>(dy) * f;
        } else if (IsOrtho(viewMode)) {
            // ApplyZoom multiplies the pan by zoom, so dividing here makes the scene follow the
            // mouse: 10 pixels at zoom 2 add 5, drawn as 10. Y is subtracted because mouse y grows
            // downwards.
            panX += static_cast<float>(dx) / zoom;
            panY -= static_cast<float>(dy) / zoom;
        }
    }
    // Stored in every mode, so the next move measures from here.
    mouseX = x;
    mouseY = y;
}

void ViewNavigation::Wheel(int rotation, int x, int y, int viewMode, int width, int height, bool haveContext)
{
    if (rotation == 0) return; // no direction
    const bool out = rotation < 0;
    if (IsOrtho(viewMode)) {
        // Sets the target alone; zoom itself follows in ApplyZoom, which needs both values.
        zoomTarget = out ? std::fmax(zoom / OrthoZoomFactor, OrthoZoomMin) : std::fmin(zoom * OrthoZoomFactor, OrthoZoomMax);
        return;
    }
    if (viewMode != View3D || !haveContext) return;

    const double windowX = x;
    const double windowY = height - y;
    ViewMatrices v = Matrices3D(width, height);
    Vector3 pivotWindow;
    Vector3 before;
    // The cursor has no depth of its own here, so the pivot's is used. Both calls come before any
    // change, so a failure leaves the view as it was.
    if (!ProjectPoint(PivotPoint(pivot), v.modelView, v.projection, v.viewport, pivotWindow)) return;
    if (!UnprojectPoint({windowX, windowY, pivotWindow[2]}, v.modelView, v.projection, v.viewport, before)) return;

    const float oldZoom = zoom;
    const float oldField = fieldOfView;
    if (out) {
        // Zooming out first widens the field to its default and then shrinks the scale; zooming in
        // first restores the scale to 1 and then narrows the field. The test for equality relies
        // on fmin below ending on the default itself. Zooming in from a field of 5 goes 3, 2, 1.
        if (fieldOfView == DefaultFieldOfView)
            zoom = std::fmax(zoom - ZoomStep, ZoomMin);
        else
            fieldOfView = std::fmin(fieldOfView + (fieldOfView > 3.0f ? 2.0f : 1.0f), DefaultFieldOfView);
    } else {
        if (zoom < 1.0f)
            zoom = std::fmin(zoom + ZoomStep, 1.0f);
        else
            fieldOfView = std::fmax(fieldOfView - (fieldOfView > 3.0f ? 2.0f : 1.0f), FieldOfViewMin);
    }
    // At a limit nothing changed, so the pan needs no correction.
    if (zoom == oldZoom && fieldOfView == oldField) return;

    // The earlier matrices hold the old zoom and field. If a projection fails from here on, the
    // new zoom stays and the pan is not corrected.
    v = Matrices3D(width, height);
    Vector3 after;
    if (!ProjectPoint(PivotPoint(pivot), v.modelView, v.projection, v.viewport, pivotWindow)) return;
    if (!UnprojectPoint({windowX, windowY, pivotWindow[2]}, v.modelView, v.projection, v.viewport, after)) return;
    // The point that was under the cursor stays under it.
    const Vector4 a = TransformPoint4(v.modelView, {before[0], before[1], before[2], 1.0});
    // Both points are seen through the new matrices, so the difference is how far the zoom moved
    // the old point from the cursor.
    const Vector4 b = TransformPoint4(v.modelView, {after[0], after[1], after[2], 1.0});
    panX += static_cast<float>(b[0] - a[0]);
    panY += static_cast<float>(b[1] - a[1]);
}

void ViewNavigation::FrameBox(int viewMode, int width, int height, const std::array<float, 3>& size)
{
    if (width <= 0 || height <= 0) return;
    if (viewMode == View3D) {
        // Half the box diagonal, so the box fits however it is turned: 30 x 40 x 0 gives 25.
        const float radius = 0.5f * std::sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]);
        const float distance = (farPlane - 100.0f) / 2.0f;
        // Written as negated comparisons so that a NaN also leaves here.
        if (!(radius > 0.0f) || !(distance > 0.0f)) return;
        // The half of the smaller side at the centre's distance must be radius / share.
        const float side = std::min(1.0f, static_cast<float>(width) / static_cast<float>(height));
        // On a 400 x 800 canvas side is 0.5, as the visible width is half the height, and the
        // tangent must double. The radius is taken unscaled, so this counts on zoom being 1, as
        // ResetView leaves it.
        const float halfTan = radius / (FrameShare * distance * side);
        const float widest = std::tan(DefaultFieldOfView / 2.0f * static_cast<float>(DegreesToRadians));
        if (halfTan <= widest) {
            fieldOfView = std::max(1.0f, 2.0f * std::atan(halfTan) / static_cast<float>(DegreesToRadians));
        } else {
            fieldOfView = DefaultFieldOfView;
            // Too large even for the default field, so the scene shrinks instead: a tangent twice
            // the widest gives zoom 0.5.
            zoom = zoomTarget = std::max(0.1f, widest / halfTan);
        }
        UpdateProjection(width, height);
        return;
    }
    if (!IsOrtho(viewMode)) return;
    // The two machine axes a view shows across and up.
    const int across = viewMode == ViewRight ? 1 : 0;
    const int up = viewMode == ViewTop ? 1 : 2;
    const float w = size[static_cast<size_t>(across)];
    const float h = size[static_cast<size_t>(up)];
    float fit = 0.0f;
    // Pixels per unit: a width of 200 on an 800 pixel canvas gives 4 x FrameShare.
    if (w > 0.0f) fit = FrameShare * static_cast<float>(width) / w;
    if (h > 0.0f) {
        const float fitUp = FrameShare * static_cast<float>(height) / h;
        // The tighter direction decides. A side of zero sets no limit, and with both zero the zoom
        // stays as it is.
        fit = fit > 0.0f ? std::min(fit, fitUp) : fitUp;
    }
    if (!(fit > 0.0f)) return;
    // Setting both together keeps ApplyZoom from treating this as a pending wheel step.
    zoom = zoomTarget = std::clamp(fit, OrthoZoomMin, OrthoZoomMax);
}

// Carries out what Release left pending and returns true if the view was reset. The mode goes back
// to idle, so one double click resets once.
bool ViewNavigation::BeginFrame(int viewMode, int width, int height, const std::array<float, 3>& pathCenter,
                                const std::array<float, 3>& machineCenter)
{
    if (mouseMode == MouseResetAsked) {
        ResetView(viewMode, width, height, pathCenter, machineCenter);
        mouseMode = MouseIdle;
        return true;
    }
    if (mouseMode == MouseMiddleReleased) mouseMode = MouseIdle;
    return false;
}
