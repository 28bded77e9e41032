#pragma once

// The camera display: a small modeless window, on top of the others, with the live
// picture of one camera and the buttons that position the machine from it: move so that
// the cross-hair is where the tool was (and back), make the cross-hair point the work
// offset, and jog Z to focus while a jog button is held. The slider sizes the circle
// around the cross-hair.
//
// The Z jog is a dead-man control: it runs only while the left button is held on a jog
// button with the pointer on it, and stops on release, on leaving the button, and also
// when the mouse capture or the focus is lost, the window is deactivated, hidden or
// closed, or the pointer says the button is no longer held.
//
// The main window makes it on the first use of its camera-window toggle and keeps it
// until it goes itself. GUI thread only.

#include "coregui/DialogBase.h"

#include <wx/timer.h>

class VideoCam;
class wxBitmapButton;
class wxChoice;
class wxImagePanel;
class wxSlider;
class wxStaticText;
class wxToggleButton;

// What the display asks of the main window. The machine actions check their rights.
class CamDisplayHost {
public:
    virtual ~CamDisplayHost() = default;
    // False when the move was refused (the toggle is released again).
    virtual bool MoveToCamera(bool toCamera) = 0;
    virtual void SetOffsetToCamera() = 0;
    virtual void JogStart(int axis, int direction, int speed, int axis2, int direction2) = 0;
    virtual void JogStop() = 0;
};

class CamDisplay : public DialogBase {
public:
    CamDisplay(wxWindow* parent, VideoCam* cameras, CamDisplayHost* host, wxWindowID id = wxID_ANY,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~CamDisplay() override;

    // Connects the picture to the selected camera.
    void ShowCamera();
    void ReleaseDisplay();
    void EnableControls(bool moveAllowed, bool jogAllowed);
    int GetDisplaySlot() const { return displaySlot_; }
    bool IsJogging() const { return jogButton_ != nullptr; }

private:
    void OnCameraChoice(wxCommandEvent& event);
    void OnMoveToCrosshair(wxCommandEvent& event);
    void OnOffsetToCrosshair(wxCommandEvent& event);
    void OnCircleDiameter(wxScrollEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnJogMouse(wxMouseEvent& event);
    // Stops a jog started here; every way the button can be let go of ends here.
    void StopJog();

    VideoCam* cameras_;
    CamDisplayHost* host_;
    wxChoice* choice_ = nullptr;
    wxToggleButton* move_ = nullptr;
    wxStaticText* circleText_ = nullptr;
    wxSlider* circle_ = nullptr;
    wxBitmapButton* jogUp_ = nullptr;
    wxBitmapButton* jogDown_ = nullptr;
    wxImagePanel* picture_ = nullptr;
    int displaySlot_ = -1;
    int selected_ = -1;
    // The jog button whose press started the running jog (none while no jog runs), and the
    // watch of its hold while the jog runs.
    static constexpr int JogWatchMs = 40;
    wxWindow* jogButton_ = nullptr;
    wxTimer jogWatch_;
};
