#pragma once

// How the operator looks at the scene of the 3D view: the view mode (a perspective 3D
// view, or an orthographic top, front or right view in pixels), the turn, pan and zoom of
// each, the reset, and the mouse steps (left button pans, right button turns about the
// point grabbed under the cursor, the wheel zooms about the cursor point, a left double
// click resets about the path or the machine, a right click that does not turn the view,
// or a right double click, asks for the view menu), and the framing of a box (the path of
// a program just loaded).
//
// The projection and view transformation are computed here, with the same arithmetic as
// the fixed-function calls (ViewMath), so that the view hands OpenGL the very matrices
// with which the mouse steps keep a scene point under the cursor; no mouse step needs the
// GL context except the depth read of a right press, which the caller passes in.
//
// The fields carry the names under which the view keeps them. Coordinates: a machine
// point (X, Y, Z) is the GL point (X, Z, -Y); `pivot` holds (X, -Y, Z). Mouse positions
// count y downward from the canvas top; GL window y counts upward.
//
// GUI thread only (the view's mouse handlers and frames).

#include "view3d/ViewMath.h"

#include <array>

enum ViewMode : int { View3D = 0, ViewTop = 1, ViewFront = 2, ViewRight = 3 };

enum MouseMode : int {
    MouseIdle = 0,
    MouseMiddleReleased = 1,
    MouseTurning = 2,  // right button held
    MousePanning = 3,  // left button held
    MouseResetAsked = 4 // the next frame resets the view
};

enum class MouseButton { Left, Middle, Right };

// The projection and model-view matrix of one frame with its viewport.
struct ViewMatrices {
    Matrix4 modelView{};
    Matrix4 projection{};
    Viewport viewport{};
};

struct ViewNavigation {
    static constexpr float DefaultFieldOfView = 45.0f;
    static constexpr float ResetTurnX = 37.0f;

    // Projection.
    float projScaleX = 0.0f;
    float projScaleY = 0.0f;
    float fieldOfView = DefaultFieldOfView; // vertical, degrees
    float aspect = 0.0f;
    // Mouse.
    int mouseX = 0;
    int mouseY = 0;
    // Centre of rotation of the 3D view, Y mirrored.
    std::array<float, 3> pivot{};
    bool pivotOnPath = false;
    float rotX = 0.0f;
    float rotY = 0.0f;
    float dragRotX = 0.0f;
    float dragRotY = 0.0f;
    float panX = 0.0f;
    float panY = 0.0f;
    float zoom = 1.0f;
    float zoomTarget = 1.0f;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float farExtra = 0.0f;
    float panScale = 0.0f;
    int mouseMode = MouseIdle;
    bool grabValid = false;
    Vector3 grabPoint{};
    // Where the right button went down, and whether the mouse has since moved away from
    // there by more than a click's jitter (the right button turned the view).
    int rightPressX = 0;
    int rightPressY = 0;
    bool rightDragged = false;
    // A click moves the mouse by at most this many pixels.
    static constexpr int ClickJitter = 3;
    // The share of the canvas's smaller side that a framed box takes.
    static constexpr float FrameShare = 0.8f;

    // aspect = width / height; projScaleY = 1 / tan(fieldOfView / 2); projScaleX =
    // projScaleY / aspect.
    void UpdateProjection(int width, int height);
    // UpdateProjection, then the projection of a frame: a perspective frustum in the 3D
    // view and for an empty scene (the logo), otherwise an orthographic projection in
    // pixels (0..width, 0..height, depth -50000..50000).
    Matrix4 Projection(int viewMode, bool emptyScene, int width, int height);
    // The view transformation of the current mode multiplied onto m. In the orthographic
    // views it takes over a new zoom target (see ApplyZoom).
    void ApplyViewTransform(Matrix4& m, int viewMode, int width, int height);
    // The pan and zoom part of the orthographic views.
    void ApplyZoom(Matrix4& m);
    // The matrices the mouse steps of the 3D view use: the perspective projection and the
    // 3D view transformation from identity, on the viewport (0, 0, width, height).
    ViewMatrices Matrices3D(int width, int height);
    // The start of the view of a mode: field of view 45, no pan, zoom 1, centred on the
    // path (pivotOnPath; machine axes) or the machine (Y mirrored). The 3D view also gets
    // rotX = 37. rotY and the drag turn stay. An orthographic view shows the centre in the
    // middle of the canvas.
    void ResetView(int viewMode, int width, int height, const std::array<float, 3>& pathCenter,
                   const std::array<float, 3>& machineCenter);

    // A press: stores the position; left starts panning, right turning (and forgets the
    // grab point; in the 3D view the caller then calls TakeGrabPoint).
    void Press(MouseButton button, int x, int y);
    // The pixel (x, GL y) whose depth TakeGrabPoint wants, clamped into the canvas.
    static std::array<int, 2> GrabDepthPixel(int x, int y, int width, int height);
    // The grab point of a right press in the 3D view: the scene point under the cursor at
    // the depth read there (something drawn: 0 < depth < 1), else at the pivot's depth.
    void TakeGrabPoint(int x, int y, float depth, int width, int height);
    // A release (or a double click) of a button at (x, y). Returns true when the view menu
    // is to be shown (a right click without a turn, or a right double click).
    bool Release(MouseButton button, bool doubleClick, int x, int y);
    // A mouse move to (x, y): turns or pans by the mode.
    void Move(int x, int y, int viewMode, int width, int height);
    // One wheel step at (x, y); rotation < 0 zooms out. In the 3D view the scene point
    // under the cursor stays there. haveContext false (no GL context): the 3D step does
    // nothing.
    void Wheel(int rotation, int x, int y, int viewMode, int width, int height, bool haveContext);

    // After a reset: the field of view (3D view, at zoom 1, or a zoom below 1 for a box
    // too large for 45 degrees) or the zoom (orthographic views) with which a box of the
    // size (machine axes) about the view's centre fills FrameShare of the canvas's
    // smaller side. An empty box changes nothing.
    void FrameBox(int viewMode, int width, int height, const std::array<float, 3>& size);

    // Called by a normal frame before its view transformation: performs a requested
    // reset and ends the middle-button mode. Returns true when it reset.
    bool BeginFrame(int viewMode, int width, int height, const std::array<float, 3>& pathCenter,
                    const std::array<float, 3>& machineCenter);

    // Every field equal (a frame drawn with one looks as one drawn with the other).
    bool operator==(const ViewNavigation&) const = default;
};
