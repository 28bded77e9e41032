/*
 * Feeds camera frames to windows of the GUI. Update walks the display slots, has a new frame
 * grabbed where one is due, and goes on with a slot only when TakeRedraw reports that it needs
 * drawing. A copy of the camera's last frame is then processed for the window's current size and
 * handed to Show, which turns it into a bitmap for the kind of control the slot names.
 */
#include "cameragui/VideoCam.h"

#include "core/ParaFile.h"
#include "dialogsgui/wxImagePanel.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/statbmp.h>

VideoCam::VideoCam() : CameraSet(MakeCaptureLayer()) {}

int VideoCam::Start() { return CameraSet::Start(GuiSettingsFile); }

int VideoCam::AttachDisplay(int n, wxWindow* target, int kind) { return CameraSet::AttachDisplay(n, target, kind); }

bool VideoCam::EnumerateResolutions(int n, int& count, std::pair<int, int>* sizes, wxWindow*)
{
    // The device lists its sizes at once: no progress to show.
    return CameraSet::EnumerateResolutions(n, count, sizes);
}

void VideoCam::Update()
{
    if (GetCameraCount() == 0) return;
    for (int i = 0; i < SlotCount; ++i) {
        CamDisplaySlot& slot = Slot(i);
        if (!slot.inUse || !slot.target) continue;
        const wxSize size = static_cast<wxWindow*>(slot.target)->GetSize();
        if (IsGrabDue(slot.camera)) GrabFrame(slot.camera);
        if (!TakeRedraw(i, size.x, size.y)) continue;
        // A slot counts cameras from 1, while Frame and ProcessImage take an index from 0.
        // Processing works on a copy, so the stored frame stays unchanged for other slots that
        // show the same camera.
        CamImage picture = Frame(slot.camera - 1).lastImage;
        ProcessImage(slot.camera - 1, picture, size.x, size.y);
        if (picture.IsOk()) Show(slot, picture);
    }
}

void VideoCam::Show(CamDisplaySlot& slot, const CamImage& picture)
{
    // wxImage takes the pixels over; it frees them with free().
    auto* pixels = static_cast<unsigned char*>(malloc(picture.Pixels().size()));
    if (!pixels) return;
    std::copy(picture.Pixels().begin(), picture.Pixels().end(), pixels);
    const wxImage image(picture.Width(), picture.Height(), pixels);
    const wxBitmap bitmap(image);
    if (!bitmap.IsOk()) return;
    auto* target = static_cast<wxWindow*>(slot.target);
    // A target whose class does not match the slot's kind fails the cast and is left as it is.
    switch (slot.kind) {
    case StaticBitmap:
        if (auto* s = dynamic_cast<wxStaticBitmap*>(target)) s->SetBitmap(bitmap);
        break;
    case Button:
        if (auto* b = dynamic_cast<wxButton*>(target)) {
            b->SetBitmap(bitmap);
            b->SetBitmapPosition(wxLEFT);
        }
        break;
    case ImagePanel:
        if (auto* p = dynamic_cast<wxImagePanel*>(target)) p->SetImage(bitmap);
        break;
    default: break;
    }
}
