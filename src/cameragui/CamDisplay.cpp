/*
 * Shows the live picture of one chosen camera and lets the user move to its crosshair, take the
 * offset from it, resize its circle and jog Z for focus. Choosing a camera runs through
 * ShowCamera, which gives back the old display slot before attaching picture_ to the new camera.
 * Machine actions go to the host. A jog runs while its button is held, and the many ways a hold
 * can end all lead to StopJog, which may be called at any time.
 */
#include "cameragui/CamDisplay.h"

#include "cameragui/CamPictures.h"
#include "cameragui/VideoCam.h"
#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "coregui/HeldButton.h"
#include "dialogsgui/wxImagePanel.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

namespace {

constexpr int AxisZ = 2;

// Compares in screen coordinates, the ones wxGetMousePosition reports, so the window that sent the
// event does not matter.
bool PointerOn(const wxWindow* button) { return button->GetScreenRect().Contains(wxGetMousePosition()); }

} // namespace

CamDisplay::CamDisplay(wxWindow* parent, VideoCam* cameras, CamDisplayHost* host, wxWindowID id, const wxPoint& pos,
                       const wxSize& size)
    : DialogBase(parent, _("Camera Display"), wxCAPTION | wxSTAY_ON_TOP | wxRESIZE_BORDER, id),
      cameras_(cameras),
      host_(host)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* grid = new wxGridBagSizer(2, 2);
    grid->Add(new wxStaticText(panel, wxID_ANY, _("Select Camera"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1"),
              wxGBPosition(0, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    choice_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator, "ID_CHOICE1");
    grid->Add(choice_, wxGBPosition(0, 1), wxGBSpan(1, 2), wxEXPAND | wxALL, 3);
    move_ = new wxToggleButton(panel, wxID_ANY, _("Move to Crosshair"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_TOGGLEBUTTON1");
    grid->Add(move_, wxGBPosition(1, 0), wxGBSpan(1, 2), wxEXPAND | wxALL, 3);
    auto* offset = new wxButton(panel, wxID_ANY, _("Offset = Crosshair"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_BUTTON2");
    grid->Add(offset, wxGBPosition(1, 2), wxDefaultSpan, wxEXPAND | wxALL, 3);
    circleText_ = new wxStaticText(panel, wxID_ANY, _("Circle diameter:"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT3");
    grid->Add(circleText_, wxGBPosition(2, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    circle_ = new wxSlider(panel, wxID_ANY, 0, 0, 100, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL | wxSL_LABELS,
                           wxDefaultValidator, "ID_SLIDER1");
    grid->Add(circle_, wxGBPosition(3, 0), wxGBSpan(1, 3), wxEXPAND | wxALL, 3);
    row->Add(grid, 0, wxALL, 3);
    row->AddStretchSpacer();
    row->Add(new wxStaticText(panel, wxID_ANY, _("Move Z\n(focus)"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2"),
             0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    auto* jogs = new wxBoxSizer(wxVERTICAL);
    jogUp_ = new wxBitmapButton(panel, wxID_ANY, CamArrowPicture(CamArrow::Up, '+'), wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW,
                                wxDefaultValidator, "ID_JOGZUP");
    jogDown_ = new wxBitmapButton(panel, wxID_ANY, CamArrowPicture(CamArrow::Down, '-'), wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW,
                                  wxDefaultValidator, "ID_JOGZDOWN");
    jogs->Add(jogUp_, 0, wxALL, 2);
    jogs->Add(jogDown_, 0, wxALL, 2);
    row->Add(jogs, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    column->Add(row, 0, wxEXPAND);
    picture_ = new wxImagePanel(panel, wxID_ANY, wxDefaultPosition, wxSize(320, 200), wxRAISED_BORDER, "ID_IMAGEPANEL1");
    picture_->SetMinSize(wxSize(320, 200));
    picture_->SetScaleMode(false);
    column->Add(picture_, 1, wxEXPAND | wxALL, 3);
    panel->SetSizer(column);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    FinishLayout(top);
    // Applied after the layout, so that a place or size given by the caller wins over the one the
    // sizers worked out.
    if (pos != wxDefaultPosition) Move(pos);
    if (size != wxDefaultSize) SetSize(size);

    choice_->Bind(wxEVT_CHOICE, &CamDisplay::OnCameraChoice, this);
    move_->Bind(wxEVT_TOGGLEBUTTON, &CamDisplay::OnMoveToCrosshair, this);
    offset->Bind(wxEVT_BUTTON, &CamDisplay::OnOffsetToCrosshair, this);
    // This event comes while the thumb is being dragged, so the circle follows the slider live.
    circle_->Bind(wxEVT_SCROLL_THUMBTRACK, &CamDisplay::OnCircleDiameter, this);
    Bind(wxEVT_CLOSE_WINDOW, &CamDisplay::OnClose, this);
    for (wxBitmapButton* b : {jogUp_, jogDown_}) {
        for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEAVE_WINDOW}) b->Bind(type, &CamDisplay::OnJogMouse, this);
        b->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { StopJog(); });
        // Skip passes the event on, as the native button needs its focus events to keep its own
        // state right.
        b->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            StopJog();
            e.Skip();
        });
    }
    // The leave and the release may never reach the button (LeftHeldOver): the jog also
    // stops once the pointer says the button is no longer held.
    jogWatch_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (!jogButton_ || !LeftHeldOver(*jogButton_)) StopJog();
    });
    // Another window coming to the front can swallow the button release, so losing activation ends
    // the jog as well.
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        if (!e.GetActive()) StopJog();
        e.Skip();
    });
    // Hiding the dialog does not destroy it, so the destructor cannot be relied on to end a jog
    // here.
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        if (!e.IsShown()) StopJog();
        e.Skip();
    });

    const int count = cameras_ ? cameras_->GetCameraCount() : 0;
    // Cameras are numbered from 1 and choice entries from 0, hence the selected_ + 1 in the calls
    // to cameras_.
    for (int n = 1; n <= count; ++n) choice_->Append(wxString::FromUTF8(cameras_->GetCamName(n)));
    if (count > 0) {
        choice_->SetSelection(0);
        selected_ = 0;
    }
    // Drawing through an off-screen buffer keeps the changing picture from flickering.
    picture_->SetDoubleBuffered(true);
    ShowCamera();
}

CamDisplay::~CamDisplay()
{
    // Runs while the child windows still exist, so picture_ is detached from the camera before it
    // is destroyed.
    StopJog();
    ReleaseDisplay();
}

void CamDisplay::ShowCamera()
{
    // The old slot goes back first, even when no camera is selected, so the dialog holds at most
    // one.
    ReleaseDisplay();
    if (selected_ < 0 || !cameras_) return;
    cameras_->IsAvailable(selected_ + 1);
    displaySlot_ = cameras_->AttachDisplay(selected_ + 1, picture_, VideoCam::ImagePanel);
    CamRgb colour;
    const bool circle = cameras_->GetCircle(selected_ + 1, colour);
    circleText_->Show(circle);
    circle_->Show(circle);
    // The slider shows a whole-number diameter while the camera keeps a radius: 12.5 becomes 25
    // here, and OnCircleDiameter turns 25 back into 12.5.
    circle_->SetValue(int(2.0 * cameras_->GetCircleRadius(selected_ + 1)));
    // Showing or hiding the circle controls changes the space they need, so the sizers have to run
    // again.
    Layout();
}

void CamDisplay::ReleaseDisplay()
{
    if (displaySlot_ >= 0 && cameras_) cameras_->DetachDisplay(displaySlot_);
    // With the slot back at -1 a repeated call does nothing, as when the destructor follows
    // OnClose.
    displaySlot_ = -1;
}

void CamDisplay::EnableControls(bool moveAllowed, bool jogAllowed)
{
    move_->Enable(moveAllowed);
    // The offset button has no member of its own and is found by its window name, so that name
    // must match the one given in the constructor.
    FindWindow("ID_BUTTON2")->Enable(moveAllowed);
    jogUp_->Enable(jogAllowed);
    jogDown_->Enable(jogAllowed);
    // A jog already running is ended too, since a disabled button may not receive the release that
    // would stop it.
    if (!jogAllowed) StopJog();
}

void CamDisplay::OnCameraChoice(wxCommandEvent&)
{
    selected_ = choice_->GetSelection();
    ShowCamera();
}

void CamDisplay::OnMoveToCrosshair(wxCommandEvent&)
{
    // The toggle has already flipped when this event arrives, so GetValue is the state the user
    // wants. If the host refuses, the button is flipped back; SetValue sends no event, so this
    // handler is not entered again.
    if (host_ && !host_->MoveToCamera(move_->GetValue())) move_->SetValue(!move_->GetValue());
}

void CamDisplay::OnOffsetToCrosshair(wxCommandEvent&)
{
    if (host_) host_->SetOffsetToCamera();
}

void CamDisplay::OnCircleDiameter(wxScrollEvent& event)
{
    if (selected_ >= 0 && cameras_) cameras_->SetCircleRadius(selected_ + 1, circle_->GetValue() / 2.0);
    event.Skip();
}

void CamDisplay::OnClose(wxCloseEvent& event)
{
    StopJog();
    ReleaseDisplay();
    event.Skip();
}

void CamDisplay::OnJogMouse(wxMouseEvent& event)
{
    // Besides release and leave, a pointer that is over neither button counts as a stop, whatever
    // the event was.
    const bool stop = event.LeftUp() || event.Leaving() || (!PointerOn(jogUp_) && !PointerOn(jogDown_));
    if (stop) {
        StopJog();
    } else if (event.LeftDown()) {
        LogMessage(LogUserMessage, "UserAction: CameraDisplay JogMouseClick");
        const bool up = event.GetEventObject() == jogUp_;
        // Remembered before the host is called, because StopJog and the watch timer treat a null
        // jogButton_ as no jog running.
        jogButton_ = up ? jogUp_ : jogDown_;
        jogWatch_.Start(JogWatchMs);
        if (host_) host_->JogStart(AxisZ, up ? 1 : -1, -1, -1, 0);
    }
    // Passed on so that the native button still draws itself pressed and released.
    event.Skip();
}

void CamDisplay::StopJog()
{
    jogWatch_.Stop();
    if (!jogButton_) return;
    // Cleared before the host is told, so overlapping triggers such as a release followed by a
    // leave send a single JogStop per jog.
    jogButton_ = nullptr;
    if (host_) host_->JogStop();
}
