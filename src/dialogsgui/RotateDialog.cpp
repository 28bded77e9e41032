/*
 * Lets the operator step a workpiece angle and the angles of the rotary axes, and shows both. The
 * button handlers change the RotationChoice first and then call ShowWorkpiece or ShowAxisAngle,
 * which read the angle back from it, so the controls hold no angle of their own. The constructor
 * creates the controls, then the choice from the machine's axes and position, then keeps the
 * unturned picture; ShowWorkpiece needs all three and therefore comes last.
 */
#include "dialogsgui/RotateDialog.h"

#include "core/AxisAssignment.h"
#include "core/GuiParameters.h"
#include "dialogsgui/DialogText.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "widgets/DialGauge.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/gbsizer.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>

#include <array>
#include <cmath>

namespace {

constexpr int kBorder = 5;
constexpr int kGaugeSize = 60;
constexpr int kCanvas = 64;
constexpr int kIconSize = 32;
constexpr int kChoiceWidth = 40;
constexpr double DegreesToRadians = 0.017453292519943295;
// This table and the labels below are indexed by Step, so their order must match the enum: Minus90
// is 2 and finds -90.0 and "-90".
constexpr double StepDegrees[RotateDialog::NumSteps] = {90.0, 15.0, -90.0, -15.0};
constexpr const char* StepLabels[RotateDialog::NumSteps] = {"+90", "+15", "-90", "-15"};

// The workpiece as the turned picture shows it: "images/ABC.png" of the working folder,
// else a plate with a notch and the X direction, drawn here.
wxImage WorkpiecePicture()
{
    wxImage image;
    {
        // Keeps wxWidgets from reporting a file that fails to load; the drawn plate then takes its
        // place.
        wxLogNull quiet;
        if (wxFileExists("images/ABC.png")) image.LoadFile("images/ABC.png", wxBITMAP_TYPE_ANY);
    }
    if (image.IsOk()) return image;
    wxBitmap bitmap(44, 44);
    {
        // The inner block destroys the DC, which releases the bitmap, before the bitmap is
        // converted below.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(wxColour(40, 40, 40), 2));
        dc.SetBrush(wxBrush(wxColour(150, 170, 200)));
        const wxPoint plate[] = {{4, 8}, {40, 8}, {40, 26}, {28, 26}, {28, 36}, {4, 36}};
        dc.DrawPolygon(6, plate);
        dc.SetPen(wxPen(wxColour(200, 0, 0), 2));
        dc.DrawLine(8, 32, 22, 32);
        dc.DrawLine(22, 32, 18, 29);
        dc.DrawLine(22, 32, 18, 35);
    }
    image = bitmap.ConvertToImage();
    // Makes the white background see-through, so that the plate and the arrow alone appear to
    // turn.
    image.SetMaskColour(255, 255, 255);
    return image;
}

DialGauge* MakeGauge(wxWindow* parent)
{
    auto* gauge = new DialGauge(parent, wxID_ANY, wxDefaultPosition, parent->FromDIP(wxSize(kGaugeSize, kGaugeSize)));
    gauge->SetTickCount(3);
    gauge->SetValueRange(0, 360);
    gauge->SetAngleRange(180, -180);
    gauge->SetSectorColour(0, wxColour(255, 255, 255, 255));
    return gauge;
}

} // namespace

RotateDialog::RotateDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Rotation"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this);
    auto* groups = new wxBoxSizer(wxHORIZONTAL);

    auto* workpiece = new wxStaticBoxSizer(wxVERTICAL, panel, Tr("Rotate Workpiece (G68)"));
    wxWindow* wbox = workpiece->GetStaticBox();
    auto* wgrid = new wxGridBagSizer(0, 0);
    workpieceGauge_ = MakeGauge(wbox);
    wgrid->Add(workpieceGauge_, wxGBPosition(0, 0), wxGBSpan(2, 1), wxALL | wxALIGN_CENTER, kBorder);
    turned_ = new wxStaticBitmap(wbox, wxID_ANY, wxBitmap(WorkpiecePicture()), wxDefaultPosition,
                                 wxSize(kCanvas, kCanvas));
    wgrid->Add(turned_, wxGBPosition(0, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER, kBorder);
    icon_ = new wxStaticBitmap(wbox, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxSize(kIconSize, kIconSize));
    wgrid->Add(icon_, wxGBPosition(1, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER, kBorder);
    // Two buttons a row, below the gauge that spans rows 0 and 1: Plus90 (0) goes to row 2, column
    // 0, and Minus15 (3) to row 3, column 1. The handler captures s by value because it outlives
    // the loop.
    for (int s = 0; s < NumSteps; ++s) {
        workpieceButtons_[s] = new wxButton(wbox, wxID_ANY, StepLabels[s]);
        workpieceButtons_[s]->Bind(wxEVT_BUTTON, [this, s](wxCommandEvent&) { OnWorkpieceStep(Step(s)); });
        wgrid->Add(workpieceButtons_[s], wxGBPosition(2 + s / 2, s % 2), wxDefaultSpan, wxALL, kBorder);
    }
    reset_ = new wxButton(wbox, wxID_ANY, Tr("Reset"));
    reset_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); });
    wgrid->Add(reset_, wxGBPosition(4, 0), wxDefaultSpan, wxALL, kBorder);
    workpiece->Add(wgrid);
    groups->Add(workpiece, 0, wxALL | wxEXPAND, kBorder);

    auto* axis = new wxStaticBoxSizer(wxVERTICAL, panel, Tr("Rotate Axis"));
    wxWindow* abox = axis->GetStaticBox();
    auto* agrid = new wxGridBagSizer(0, 0);
    axisGauge_ = MakeGauge(abox);
    agrid->Add(axisGauge_, wxGBPosition(0, 0), wxDefaultSpan, wxALL | wxALIGN_CENTER, kBorder);
    axisChoice_ = new wxChoice(abox, wxID_ANY, wxDefaultPosition, abox->FromDIP(wxSize(kChoiceWidth, -1)));
    axisChoice_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnAxisChoice(); });
    agrid->Add(axisChoice_, wxGBPosition(0, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    // The same layout, but the gauge takes a single row here, so the buttons start at row 1.
    for (int s = 0; s < NumSteps; ++s) {
        axisButtons_[s] = new wxButton(abox, wxID_ANY, StepLabels[s]);
        axisButtons_[s]->Bind(wxEVT_BUTTON, [this, s](wxCommandEvent&) { OnAxisStep(Step(s)); });
        agrid->Add(axisButtons_[s], wxGBPosition(1 + s / 2, s % 2), wxDefaultSpan, wxALL, kBorder);
    }
    axis->Add(agrid);
    groups->Add(axis, 0, wxALL | wxEXPAND, kBorder);
    panel->SetSizer(groups);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, Tr("Execute")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, kBorder);

    // The rotary axes this machine has, at their current angles.
    std::array<bool, RotationChoice::NumRotaryAxes> present{};
    std::array<double, RotationChoice::NumRotaryAxes> angles{};
    const AxisVector position = CurrentProgramPosition();
    // The arrays are indexed from the first rotary axis id, while the position is indexed by axis,
    // so the id is translated first. An axis the machine lacks keeps the angle 0 and is not looked
    // up.
    for (int i = 0; i < RotationChoice::NumRotaryAxes; ++i) {
        const int axisId = RotationChoice::FirstRotaryAxisId + i;
        present[static_cast<size_t>(i)] = TheAxisAssignment.HasAxisId(axisId);
        if (present[static_cast<size_t>(i)])
            angles[static_cast<size_t>(i)] = position[TheAxisAssignment.GetAxisOfId(axisId)];
    }
    choice_ = std::make_unique<RotationChoice>(present, angles);
    for (const std::string& letter : choice_->GetAxisLetters()) axisChoice_->Append(letter);
    // Without a rotary axis there is no angle to show, and disabling the controls keeps
    // OnAxisChoice and OnAxisStep from being triggered.
    if (choice_->HasAxes()) {
        axisChoice_->SetSelection(choice_->GetLetterSelection());
        ShowAxisAngle();
    } else {
        axisChoice_->Disable();
        for (wxButton* button : axisButtons_) button->Disable();
    }

    // Each turn starts from this copy, so repeated steps do not add up the losses of rotating and
    // cropping. It must be taken before the first ShowWorkpiece, which replaces the bitmap in the
    // control.
    unturned_ = turned_->GetBitmap().ConvertToImage();
    // It opens where it was left last (for as long as the program runs).
    RememberPlacement(RotationDialogSizeId);
    FinishLayout(top);
    ShowWorkpiece();
}

RotateDialog::~RotateDialog() = default;

// Each pointer is loaded once into a local, so the null test and the use see the same value even
// if the active object changes in between. Without a view the result is a default AxisVector, even
// when a back end exists, because the view supplies the conversion to program coordinates.
AxisVector RotateDialog::CurrentProgramPosition()
{
    MachineState* view = ActiveMachineState.load();
    if (!view) return AxisVector();
    if (BackEnd* backEnd = ActiveBackEnd.load())
        return view->GetCurrentTransformation().ToProgram(backEnd->GetCurrentPosition());
    return view->GetPosition();
}

void RotateDialog::SetAngle(double degrees)
{
    RotationChoice::SetAngle(degrees);
    ShowWorkpiece();
}

void RotateDialog::SetIcon(const wxBitmap& icon)
{
    icon_->SetBitmap(icon);
}

void RotateDialog::OnWorkpieceStep(Step step)
{
    choice_->StepWorkpiece(StepDegrees[step]);
    ShowWorkpiece();
}

void RotateDialog::OnReset()
{
    choice_->ResetWorkpiece();
    ShowWorkpiece();
}

void RotateDialog::OnAxisStep(Step step)
{
    choice_->StepAxis(StepDegrees[step]);
    ShowAxisAngle();
}

void RotateDialog::OnAxisChoice()
{
    choice_->SelectAxisLetter(axisChoice_->GetStringSelection().utf8_string());
    ShowAxisAngle();
}

void RotateDialog::ShowWorkpiece()
{
    workpieceGauge_->SetValue(choice_->GetWorkpieceGaugeValue());
    if (!unturned_.IsOk()) return;
    const double angle = RotationChoice::GetAngle();
    // Rotate takes radians and returns an image large enough for the turned corners: a 44 x 44
    // picture at 45 degrees needs about 62 pixels a side and still fits the canvas. An angle that
    // is not finite shows the picture unturned.
    const wxImage turned =
        std::isfinite(angle) ? unturned_.Rotate(angle * DegreesToRadians, wxPoint(kCanvas / 2, kCanvas / 2), true) : unturned_;
    // Centred on a square canvas, what lies outside cut off, the rest see-through.
    wxImage canvas(kCanvas, kCanvas);
    unsigned char r = 0, g = 0, b = 0;
    // Filling the canvas with the picture's own mask colour lets one mask hide both the
    // surroundings and the see-through parts of the picture.
    if (turned.HasMask()) {
        r = turned.GetMaskRed();
        g = turned.GetMaskGreen();
        b = turned.GetMaskBlue();
    } else {
        canvas.FindFirstUnusedColour(&r, &g, &b);
    }
    canvas.SetRGB(wxRect(0, 0, kCanvas, kCanvas), r, g, b);
    canvas.SetMaskColour(r, g, b);
    // A picture 44 pixels wide starts at 32 - 22 = 10; one of 80 starts at 32 - 40 = -8 and loses
    // 8 pixels on either side.
    canvas.Paste(turned, kCanvas / 2 - turned.GetWidth() / 2, kCanvas / 2 - turned.GetHeight() / 2);
    turned_->SetBitmap(wxBitmap(canvas));
}

void RotateDialog::ShowAxisAngle()
{
    if (choice_->HasAxes()) axisGauge_->SetValue(choice_->GetAxisGaugeValue());
}
