#pragma once

// The camera object of the main window: the cameras of the engine's camera set, shown in
// up to ten targets (a static bitmap, a button or an image panel). The main window makes
// it at start when camera support is on, starts it once and calls Update whenever the
// application is idle; Update grabs what is due and draws a target again only when its
// camera has a new frame, its settings changed or the target's size did.
//
// GUI thread only; the capture layer delivers frames on its own thread.

#include "camera/CameraSet.h"

class wxWindow;

class VideoCam : public CameraSet {
public:
    enum TargetKind { StaticBitmap = 0, Button = 1, ImagePanel = 2 };

    // On the capture layer the program uses (MakeCaptureLayer).
    VideoCam();
    // Opens the cameras and applies the configuration of "GuiSettings.txt".
    int Start();
    int AttachDisplay(int n, wxWindow* target, int kind);
    void Update();
    // The capture sizes (the parent is that of a message the listing may show).
    bool EnumerateResolutions(int n, int& count, std::pair<int, int>* sizes, wxWindow* parent);

private:
    using CameraSet::AttachDisplay;
    using CameraSet::EnumerateResolutions;
    void Show(CamDisplaySlot& slot, const CamImage& picture);
};
