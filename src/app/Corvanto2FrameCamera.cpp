// The main window's camera: the camera object made at start when camera support is on,
// the camera display and its toggle (the Jog/Setup page's camera button), and what the
// display asks of the window.

#include "app/Corvanto2Frame.h"
#include "app/FrameIds.h"
#include "cameragui/CamDisplay.h"
#include "cameragui/VideoCam.h"
#include "core/GuiParameters.h"
#include "coregui/WindowPlacement.h"
#include "users/UserManagement.h"

namespace {

// The display's buttons take the rights of the Jog/Setup page's: its move the direct
// move's, its offset and jog those of the offsets and the Z jog (checked where they act).
class FrameCamDisplayHost : public CamDisplayHost {
public:
    explicit FrameCamDisplayHost(Corvanto2Frame& f) : f_(f) {}
    bool MoveToCamera(bool toCamera) override
    {
        if (!CheckUserRight(SECURITY::SpecialMoveToZero, false)) return false;
        f_.MoveToCamera(toCamera);
        return true;
    }
    void SetOffsetToCamera() override { f_.SetOffsetToCamera(); }
    void JogStart(int axis, int direction, int speed, int axis2, int direction2) override
    {
        f_.Hotkey_JogStart(axis, direction, speed, axis2, direction2);
    }
    void JogStop() override { f_.Hotkey_JogStop(); }

private:
    Corvanto2Frame& f_;
};

} // namespace

void Corvanto2Frame::BuildCamera()
{
    if (!TheGuiParameters.CAMSUPPORT) return;
    camera_ = std::make_unique<VideoCam>();
    camera_->Start();
    camDisplayHost_ = std::make_unique<FrameCamDisplayHost>(*this);
    if (wxWindow* button = FindWindow(FrameIds::ID_BITMAPBUTTON33))
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ToggleCamDisplay(); });
}

void Corvanto2Frame::DestroyCamera()
{
    // The display gives its slot back while the camera object is still there.
    if (camDisplay_) {
        camDisplay_->ReleaseDisplay();
        delete camDisplay_;
        camDisplay_ = nullptr;
    }
    camera_.reset();
}

void Corvanto2Frame::ToggleCamDisplay()
{
    if (!camera_) return;
    if (!camDisplay_) {
        camDisplay_ = new CamDisplay(this, camera_.get(), camDisplayHost_.get());
        LoadWindowPosAndSize(camDisplay_, CamDisplaySizeId);
    } else if (camDisplay_->IsShown()) {
        SaveWindowPosAndSize(camDisplay_, CamDisplaySizeId);
        camDisplay_->Hide();
        return;
    } else if (camDisplay_->GetDisplaySlot() < 0) {
        // A close request gave the slot back: the picture comes again.
        camDisplay_->ShowCamera();
    }
    camDisplay_->Show();
    EnableJogging();
}
