/*
 * Lets the user pick a camera, watch its live picture and change its settings, cross-hair and
 * circle. SelectCamera is the centre: it moves the preview to the chosen camera, loads the stored
 * values into the controls and builds one row per setting the camera reports. From then on the
 * handlers read their control and pass the value to VideoCam under selected_, without waiting for
 * OK, and Cancel does not take changes back. The preview occupies a display slot in VideoCam,
 * which has to be detached before the preview panel goes.
 */
#include "cameragui/CamView.h"

#include "cameragui/CamPictures.h"
#include "cameragui/VideoCam.h"
#include "core/GuiParameters.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "coregui/PageLayout.h"
#include "coregui/myTextCtrl.h"
#include "dialogsgui/wxImagePanel.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// The index of each rotation button, and the flag it sets.
constexpr int RotationFlags[5] = {0, CamImageFlags::TurnCw, CamImageFlags::TurnCcw, CamImageFlags::TurnHalf,
                                  CamImageFlags::FreeRotation};
// The mask that clears a previous turn before a new one is set, as the rotation buttons exclude
// each other.
constexpr int AllRotations =
    CamImageFlags::TurnCw | CamImageFlags::TurnCcw | CamImageFlags::TurnHalf | CamImageFlags::FreeRotation;
// The values are the positions of the entries in the mirror radio box, so their order must match
// mirrorNames in BuildControls.
enum Mirror { MirrorNone, MirrorHorizontal, MirrorVertical, MirrorBoth };

wxStaticText* Label(wxWindow* parent, const wxString& text, const char* name)
{
    return new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, name);
}

wxColour ToColour(CamRgb c) { return wxColour(c.r, c.g, c.b); }

} // namespace

// The controls must exist before a camera is selected, because SelectCamera writes to them. The
// first camera is preselected when there is one; otherwise the dialog stays on "nothing selected".
CamView::CamView(wxWindow* parent, VideoCam& cameras, wxWindowID)
    : DialogBase(parent, _("CamSetup"),
                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxCLIP_CHILDREN),
      cameras_(cameras)
{
    BuildControls();
    cameraChoice_->Append(_("nothing selected"));
    // Cameras are numbered from 1 and entry 0 is "nothing selected", so the position in the list
    // is the camera number itself.
    for (int n = 1; n <= cameras_.GetCameraCount(); ++n) cameraChoice_->Append(wxString::FromUTF8(cameras_.GetCamName(n)));
    cameraChoice_->SetSelection(0);
    if (cameras_.GetCameraCount() >= 1) {
        cameraChoice_->SetSelection(1);
        // Setting the selection from code sends no choice event, so the camera has to be selected
        // explicitly.
        SelectCamera(1);
    }
    // The two buttons come from CreateStdDialogButtonSizer and are kept in no member, so they are
    // looked up by their standard ids.
    for (wxWindowID id : {wxID_OK, wxID_CANCEL})
        if (wxWindow* b = FindWindow(id)) b->Bind(wxEVT_BUTTON, &CamView::OnOkOrCancel, this);
}

// Covers the ways of closing that pass neither OK nor Cancel. After one of those buttons the slot
// is already -1 and the release does nothing. The row windows are children of the settings page
// and are destroyed with it; only the list of pointers is emptied here.
CamView::~CamView()
{
    ReleaseDisplay();
    rows_.clear();
}

// Creates the controls first and binds the handlers at the end, when every member a handler reads
// is set. The setting rows are missing here because they depend on the camera; rowsSizer_ is the
// empty place that AddSettingRow fills later.
void CamView::BuildControls()
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* column = new wxBoxSizer(wxVERTICAL);

    // Top row.
    const wxSize field = ConvertDialogToPixels(wxSize(100, 15));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(Label(panel, _("Select Camera:"), "ID_STATICTEXT1"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    cameraChoice_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxSize(field.x, -1), 0, nullptr, 0,
                                 wxDefaultValidator, "ID_CHOICE1");
    top->Add(cameraChoice_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    name_ = new myTextCtrl(panel, wxID_ANY, _("MyCamera"), wxDefaultPosition, wxSize(field.x, -1), wxTE_PROCESS_ENTER,
                           wxDefaultValidator, "ID_TEXTCTRL4");
    // Locked until "Change Name" is pressed, and locked again once Enter has stored the name.
    name_->Disable();
    top->Add(name_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* changeName = new wxButton(panel, wxID_ANY, _("Change Name"), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "ID_BUTTON3");
    top->Add(changeName, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    device_ = new wxStaticText(panel, wxID_ANY, "/dev/video0", wxDefaultPosition, wxSize(field.x, -1), 0, "ID_STATICTEXT5");
    top->Add(device_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->AddStretchSpacer();
    deactivate_ = new wxButton(panel, wxID_ANY, _("Deactivate module"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                               wxDefaultValidator, "ID_BUTTON1");
    top->Add(deactivate_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    column->Add(top, 0, wxEXPAND);

    // Preview and notebook.
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    preview_ = new wxImagePanel(panel, wxID_ANY, wxDefaultPosition, wxSize(320, 240), wxRAISED_BORDER, "ID_IMAGEPANEL1");
    preview_->SetMinSize(wxSize(320, 240));
    preview_->SetScaleMode(false);
    preview_->SetDoubleBuffered(true);
    middle->Add(preview_, 1, wxEXPAND | wxALL, 5);
    auto* book = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");

    settingsPage_ = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL2");
    rowsSizer_ = new wxBoxSizer(wxVERTICAL);
    settingsPage_->SetSizer(rowsSizer_);
    book->AddPage(settingsPage_, _("Picture Settings"));

    auto* general = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL3");
    auto* generalRows = new wxBoxSizer(wxVERTICAL);
    auto* resolutionRow = new wxBoxSizer(wxHORIZONTAL);
    resolutionRow->Add(Label(general, _("HW-Resolution"), "ID_STATICTEXT6"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    resolution_ = new wxChoice(general, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                               "ID_CHOICE2");
    resolutionRow->Add(resolution_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    gray_ = new wxCheckBox(general, wxID_ANY, _("Gray"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "ID_CHECKBOX2");
    resolutionRow->Add(gray_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    generalRows->Add(resolutionRow, 0, wxEXPAND);
    auto* turnRow = new wxBoxSizer(wxHORIZONTAL);
    auto* rotationBox = new wxStaticBoxSizer(wxVERTICAL, general, _("Rotation"));
    // The order is shared with RotationFlags: button i sets flag i. Moving an entry in only one of
    // the two would make a button turn the picture the wrong way.
    const wxString rotationNames[5] = {_("none"), _("90° cw"), _("90° ccw"), _("180°"), _("adjustable")};
    for (int i = 0; i < 5; ++i) {
        // Only the first button carries wxRB_GROUP; the following ones join its group, which makes
        // the five exclude each other.
        rotation_[size_t(i)] = new wxRadioButton(rotationBox->GetStaticBox(), wxID_ANY, rotationNames[i], wxDefaultPosition,
                                                 wxDefaultSize, i == 0 ? long(wxRB_GROUP) : 0L, wxDefaultValidator,
                                                 wxString::Format("ID_RADIOBUTTON%d", i + 1));
        rotationBox->Add(rotation_[size_t(i)], 0, wxALL, 2);
    }
    // Without wxTE_PROCESS_ENTER the field would send no Enter event, and Enter is what applies
    // the angle.
    angleField_ = new wxTextCtrl(rotationBox->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 long(wxTE_RIGHT | wxTE_PROCESS_ENTER), wxDefaultValidator, "ID_TEXTCTRL3");
    angleField_->Disable();
    rotationBox->Add(angleField_, 0, wxEXPAND | wxALL, 2);
    turnRow->Add(rotationBox, 1, wxEXPAND | wxALL, 5);
    const wxString mirrorNames[4] = {_("none"), _("horizontal"), _("vertical"), _("hor.+vert.")};
    mirror_ = new wxRadioBox(general, wxID_ANY, _("Mirror"), wxDefaultPosition, wxDefaultSize, 4, mirrorNames, 1,
                             wxRA_SPECIFY_COLS, wxDefaultValidator, "ID_RADIOBOX2");
    turnRow->Add(mirror_, 1, wxEXPAND | wxALL, 5);
    generalRows->Add(turnRow, 0, wxEXPAND);
    auto* rateRow = new wxBoxSizer(wxHORIZONTAL);
    rateRow->Add(Label(general, _("Frame rate"), "ID_STATICTEXT4"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    frameRate_ = new wxSlider(general, wxID_ANY, 10, 1, 60, wxDefaultPosition, wxSize(200, -1),
                              wxSL_HORIZONTAL | wxSL_LABELS | wxSL_AUTOTICKS, wxDefaultValidator, "ID_SLIDER1");
    frameRate_->SetTickFreq(10);
    rateRow->Add(frameRate_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    generalRows->Add(rateRow, 0, wxEXPAND);
    general->SetSizer(generalRows);
    book->AddPage(general, _("General settings"));

    auto* cross = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL4");
    auto* crossRows = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(4, 3, 3, 3);
    grid->Add(Label(cross, _("Cross color:"), "ID_STATICTEXT2"), 0, wxALIGN_CENTER_VERTICAL);
    crossColour_ = new wxColourPickerCtrl(cross, wxID_ANY, *wxBLACK, wxDefaultPosition, wxDefaultSize,
                                          wxCLRP_DEFAULT_STYLE, wxDefaultValidator, "ID_COLOURPICKERCTRL1");
    grid->Add(crossColour_);
    crossOn_ = new wxCheckBox(cross, wxID_ANY, _("visible"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "ID_CHECKBOX1");
    crossOn_->SetValue(true);
    grid->Add(crossOn_, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(Label(cross, _("Cross position: X"), "ID_STATICTEXT3"), 0, wxALIGN_CENTER_VERTICAL);
    const long readOnly = wxTE_READONLY | wxTE_RIGHT | wxSUNKEN_BORDER;
    crossX_ = new wxTextCtrl(cross, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, readOnly,
                             wxDefaultValidator, "ID_TEXTCTRL1");
    grid->Add(crossX_);
    grid->AddSpacer(0);
    grid->Add(Label(cross, _("Y"), "ID_STATICTEXT7"), 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
    crossY_ = new wxTextCtrl(cross, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, readOnly,
                             wxDefaultValidator, "ID_TEXTCTRL2");
    grid->Add(crossY_);
    grid->AddSpacer(0);
    grid->Add(Label(cross, _("Circle color:"), "ID_STATICTEXT8"), 0, wxALIGN_CENTER_VERTICAL);
    circleColour_ = new wxColourPickerCtrl(cross, wxID_ANY, *wxBLACK, wxDefaultPosition, wxDefaultSize,
                                           wxCLRP_DEFAULT_STYLE, wxDefaultValidator, "ID_COLOURPICKERCTRL2");
    grid->Add(circleColour_);
    circleOn_ = new wxCheckBox(cross, wxID_ANY, _("visible"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "ID_CHECKBOX3");
    grid->Add(circleOn_, 0, wxALIGN_CENTER_VERTICAL);
    crossRows->Add(grid, 0, wxALL, 5);
    crossRows->Add(Label(cross, _("Circle Diameter:"), "ID_STATICTEXT9"), 0, wxLEFT | wxTOP, 5);
    circleDiameter_ = new wxSlider(cross, wxID_ANY, 10, 0, 100, wxDefaultPosition, wxSize(251, 45),
                                   wxSL_HORIZONTAL | wxSL_LABELS, wxDefaultValidator, "ID_SLIDER2");
    crossRows->Add(circleDiameter_, 0, wxALL, 5);
    auto* arrows = new wxGridSizer(3, 3, 2, 2);
    // The five buttons share one handler, which tells them apart by window name. The names given
    // below are therefore part of the logic and must match the strings compared in OnMoveCross.
    const auto arrow = [&](const wxBitmap& picture, const char* name) {
        auto* b = new wxBitmapButton(cross, wxID_ANY, picture, wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW,
                                     wxDefaultValidator, name);
        b->Bind(wxEVT_BUTTON, &CamView::OnMoveCross, this);
        return b;
    };
    arrows->AddSpacer(0);
    arrows->Add(arrow(CamArrowPicture(CamArrow::Up), "ID_UP"));
    arrows->AddSpacer(0);
    arrows->Add(arrow(CamArrowPicture(CamArrow::Left), "ID_LEFT"));
    arrows->Add(arrow(CamResetPicture(), "ID_RESET"));
    arrows->Add(arrow(CamArrowPicture(CamArrow::Right), "ID_RIGHT"));
    arrows->AddSpacer(0);
    arrows->Add(arrow(CamArrowPicture(CamArrow::Down), "ID_DOWN"));
    arrows->AddSpacer(0);
    crossRows->Add(arrows, 0, wxALL, 5);
    cross->SetSizer(crossRows);
    book->AddPage(cross, _("Cross Settings"));
    middle->Add(book, 0, wxEXPAND | wxALL, 5);
    column->Add(middle, 1, wxEXPAND);
    panel->SetSizer(column);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(panel, 1, wxEXPAND);
    all->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
    FinishLayout(all);

    cameraChoice_->Bind(wxEVT_CHOICE, &CamView::OnSelectCamera, this);
    name_->Bind(wxEVT_TEXT_ENTER, &CamView::OnNameEnter, this);
    changeName->Bind(wxEVT_BUTTON, &CamView::OnChangeName, this);
    deactivate_->Bind(wxEVT_BUTTON, &CamView::OnDeactivate, this);
    resolution_->Bind(wxEVT_CHOICE, &CamView::OnResolution, this);
    gray_->Bind(wxEVT_CHECKBOX, &CamView::OnGray, this);
    for (wxRadioButton* b : rotation_) b->Bind(wxEVT_RADIOBUTTON, &CamView::OnRotation, this);
    angleField_->Bind(wxEVT_TEXT_ENTER, &CamView::OnAngleEnter, this);
    mirror_->Bind(wxEVT_RADIOBOX, &CamView::OnMirror, this);
    frameRate_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
        // The slider counts frames per second, VideoCam takes milliseconds between frames: 25
        // gives 40, and 60 gives 16 by integer division. The lower bound of 1 rules out a division
        // by zero.
        cameras_.SetGrabInterval(selected_, 1000 / std::max(1, frameRate_->GetValue()));
    });
    // The picker sends its own event type, while OnCross takes a command event. An empty one will
    // do, since OnCross reads the controls and ignores its argument.
    crossColour_->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent&) {
        wxCommandEvent e;
        OnCross(e);
    });
    crossOn_->Bind(wxEVT_CHECKBOX, &CamView::OnCross, this);
    circleColour_->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent&) {
        wxCommandEvent e;
        OnCircle(e);
    });
    circleOn_->Bind(wxEVT_CHECKBOX, &CamView::OnCircle, this);
    // Thumb tracking lets the circle follow the slider during the drag; the changed event delivers
    // the final position and covers moves made without dragging, such as by keyboard.
    for (auto type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_CHANGED})
        circleDiameter_->Bind(type, &CamView::OnCircleDiameter, this);
}

// May be called repeatedly: the slot is set to -1 after detaching, so a second call finds nothing
// to do. Slot 0 counts as a valid slot.
void CamView::ReleaseDisplay()
{
    if (displaySlot_ >= 0) cameras_.DetachDisplay(displaySlot_);
    displaySlot_ = -1;
}

void CamView::OnOkOrCancel(wxCommandEvent& event)
{
    ReleaseDisplay();
    // Passes the click on to the dialog's own handling, which closes it; without this the buttons
    // would only stop the preview.
    event.Skip();
}

void CamView::OnSelectCamera(wxCommandEvent&) { SelectCamera(cameraChoice_->GetSelection()); }

// Handles both a change of camera and the return to "nothing selected". The old slot is given up
// first, since displaySlot_ holds only one and the preview panel is shared by all cameras. With no
// camera the setting rows go, while the other controls keep their last values.
void CamView::SelectCamera(int camera)
{
    // A list without a selection reports -1, which is treated like entry 0.
    selected_ = std::max(camera, 0);
    ReleaseDisplay();
    if (selected_ >= 1) {
        displaySlot_ = cameras_.AttachDisplay(selected_, preview_, VideoCam::ImagePanel);
        LoadCameraValues();
        BuildSettingRows();
    } else {
        ClearSettingRows();
    }
}

// Takes percentages of the picture size, not pixels, so 50 and 50 is the centre.
void CamView::ShowCrossPos(double x, double y)
{
    crossX_->ChangeValue(wxString::FromUTF8(DoubleToString(x, 2, false)) + "%");
    crossY_->ChangeValue(wxString::FromUTF8(DoubleToString(y, 2, false)) + "%");
}

// Fills the controls from the values VideoCam holds for selected_. The setters used here send no
// change events, so loading does not write the values back to the camera. It also refreshes
// imageFlags_ and angle_, on which the later flag handlers build.
void CamView::LoadCameraValues()
{
    device_->SetLabel(wxString::FromUTF8(cameras_.GetDeviceName(selected_)));
    name_->ChangeValue(wxString::FromUTF8(cameras_.GetCamName(selected_)));
    // One variable serves both queries, so the cross colour must be in its picker before the
    // circle query overwrites it.
    CamRgb colour;
    crossOn_->SetValue(cameras_.GetCrossHair(selected_, colour));
    crossColour_->SetColour(ToColour(colour));
    circleOn_->SetValue(cameras_.GetCircle(selected_, colour));
    circleColour_->SetColour(ToColour(colour));
    // VideoCam keeps the radius and the slider shows the diameter: a radius of 12.5 appears as 25,
    // and OnCircleDiameter halves it again.
    circleDiameter_->SetValue(int(2.0 * cameras_.GetCircleRadius(selected_)));
    double x = 50.0, y = 50.0;
    cameras_.GetCrossPos(selected_, x, y);
    ShowCrossPos(x, y);
    imageFlags_ = cameras_.GetImageFlags(selected_, angle_);
    // The field shows whole degrees only; angle_ keeps its fraction until Enter replaces it with
    // the typed value.
    angleField_->ChangeValue(wxString::Format("%0.0f", angle_));

    // Starts from the neutral state, so that marks of the previously shown camera do not remain
    // where the new one has no flag set.
    rotation_[0]->SetValue(true);
    mirror_->SetSelection(MirrorNone);
    gray_->SetValue(false);
    // The combination is tested first, because each of the single tests below would match it as
    // well.
    if ((imageFlags_ & CamImageFlags::Mirror) && (imageFlags_ & CamImageFlags::Flip))
        mirror_->SetSelection(MirrorBoth);
    else if (imageFlags_ & CamImageFlags::Flip)
        mirror_->SetSelection(MirrorVertical);
    else if (imageFlags_ & CamImageFlags::Mirror)
        mirror_->SetSelection(MirrorHorizontal);
    gray_->SetValue((imageFlags_ & CamImageFlags::Grey) != 0);
    // Begins at 1 because entry 0 has no flag to test; "none" was already chosen above and gives
    // way as soon as another button of the group is set.
    for (int i = 1; i < 5; ++i)
        if (imageFlags_ & RotationFlags[i]) rotation_[size_t(i)]->SetValue(true);
    if (imageFlags_ & CamImageFlags::FreeRotation) angleField_->Enable();

    int w = 0, h = 0;
    cameras_.GetHWResolution(selected_, w, h);
    resolution_->Clear();
    // Goes into the call as the capacity of sizes_ and is read afterwards as the number of sizes
    // found. Entry i of the list stands for sizes_[i], which OnResolution relies on.
    sizeCount_ = int(sizes_.size());
    if (cameras_.EnumerateResolutions(selected_, sizeCount_, sizes_.data(), this)) {
        for (int i = 0; i < sizeCount_; ++i) {
            resolution_->Append(wxString::Format("%i x %i", sizes_[size_t(i)].first, sizes_[size_t(i)].second));
            // Preselects the size in use. If it is not among the reported ones, the list is left
            // without a selection.
            if (sizes_[size_t(i)] == std::pair(w, h)) resolution_->SetSelection(i);
        }
        const int interval = cameras_.GetGrabInterval(selected_);
        // Turns the interval back into a rate: 33 ms gives 30. At 16 ms the division gives 62,
        // which is limited to the slider's 60, and above 1000 ms it gives 0, which is raised to 1.
        // For an interval of 15 ms or less the slider keeps its position.
        if (interval > 15) frameRate_->SetValue(std::clamp(1000 / interval, 1, 60));
    } else {
        // With a count of 0, OnResolution rejects any index, so stale entries of sizes_ cannot be
        // chosen.
        sizeCount_ = 0;
        wxMessageBox(_("Error during enumerate HW resolutions."), wxMessageBoxCaptionStr, wxOK | wxCENTRE, this);
    }
}

// Removes the rows of the previous camera first, then adds one per reported setting until VideoCam
// reports no more. A camera without settings leaves the page empty.
void CamView::BuildSettingRows()
{
    ClearSettingRows();
    CamSetting s;
    for (bool more = cameras_.GetFirstSetting(selected_, s); more; more = cameras_.GetNextSetting(selected_, s))
        AddSettingRow(s);
}

// Builds label, slider and default button for one setting and remembers them with the setting's
// id. The handlers find the row again through the window ids, which is why slider and button each
// get a fresh one from wxNewId.
void CamView::AddSettingRow(const CamSetting& setting)
{
    SettingRow row;
    row.settingId = setting.id;
    row.defaultValue = setting.defaultValue;
    row.sizer = new wxBoxSizer(wxHORIZONTAL);
    row.label = new wxStaticText(settingsPage_, wxNewId(), wxString::FromUTF8(setting.name), wxDefaultPosition,
                                 wxDefaultSize, 0, "ID_NAME");
    row.sizer->Add(row.label, 1, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    // A current value outside the reported range is drawn in to its nearest end: with a range of 0
    // to 255, a reported 300 starts the slider at 255.
    row.slider = new wxSlider(settingsPage_, wxNewId(), std::clamp(setting.current, setting.minimum, setting.maximum),
                              setting.minimum, std::max(setting.minimum, setting.maximum), wxDefaultPosition,
                              wxSize(150, -1), wxSL_HORIZONTAL | wxSL_LABELS, wxDefaultValidator, "ID_SLIDER1");
    row.sizer->Add(row.slider, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row.sizer->AddStretchSpacer();
    row.button = new wxButton(settingsPage_, wxNewId(), _("Default Value"), wxDefaultPosition, wxSize(-1, 30), 0,
                              wxDefaultValidator, "ID_BUTTON1");
    row.sizer->Add(row.button, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    rowsSizer_->Add(row.sizer, 0, wxEXPAND);
    // This event comes once the move is finished, so a drag does not send every intermediate value
    // to the camera.
    row.slider->Bind(wxEVT_SCROLL_CHANGED, &CamView::OnSettingSlider, this);
    row.button->Bind(wxEVT_BUTTON, &CamView::OnSettingDefault, this);
    rows_.push_back(row);
    // The page has gained a row after the dialog was laid out, so the page is arranged again and
    // the dialog fitted to its new contents.
    LayOutPage(settingsPage_);
    Fit();
    Layout();
}

// Takes down the rows, both windows and sizers. The pointers in rows_ are dead once the loop is
// through, so the list must be emptied before any handler searches it again.
void CamView::ClearSettingRows()
{
    for (SettingRow& row : rows_) {
        row.slider->Unbind(wxEVT_SCROLL_CHANGED, &CamView::OnSettingSlider, this);
        row.button->Unbind(wxEVT_BUTTON, &CamView::OnSettingDefault, this);
        row.label->Destroy();
        row.slider->Destroy();
        row.button->Destroy();
        // Removing a nested sizer also deletes it, so row.sizer must not be used after this. The
        // windows are not owned by the sizer and need their own Destroy above.
        rowsSizer_->Remove(row.sizer);
    }
    rows_.clear();
    settingsPage_->Layout();
}

// One handler serves all sliders; the id in the event picks the row and with it the setting to
// write.
void CamView::OnSettingSlider(wxScrollEvent& event)
{
    for (const SettingRow& row : rows_)
        if (row.slider->GetId() == event.GetId())
            // A value chosen by hand (the automatic setting is switched off with it).
            cameras_.SetSetting(selected_, row.settingId, row.slider->GetValue(), CamFlags::Manual);
}

void CamView::OnSettingDefault(wxCommandEvent& event)
{
    for (const SettingRow& row : rows_)
        if (row.button->GetId() == event.GetId()) {
            cameras_.SetSetting(selected_, row.settingId, row.defaultValue, CamFlags::Manual);
            // Moving the slider from code sends no scroll event, so the camera is told separately
            // above and this only brings the display into line.
            row.slider->SetValue(row.defaultValue);
        }
}

// Enter stores the name as UTF-8, the encoding in which names are also read back, and ends the
// editing that OnChangeName began.
void CamView::OnNameEnter(wxCommandEvent&)
{
    cameras_.SetCamName(selected_, name_->GetValue().utf8_string());
    name_->Disable();
}

void CamView::OnChangeName(wxCommandEvent&)
{
    name_->Enable();
    name_->SetFocus();
}

// Drops the stored camera configuration and clears the support flag. The dialog and the running
// preview are left as they are, since the change takes full effect with the restart; the button is
// disabled so that this is done once per dialog.
void CamView::OnDeactivate(wxCommandEvent&)
{
    cameras_.RemoveConfig(GuiSettingsFile);
    TheGuiParameters.CAMSUPPORT = false;
    wxMessageBox(_("Please restart the software to deaktivate\nthe camera module."), _("Camera module"), wxOK, this);
    deactivate_->Disable();
}

void CamView::OnResolution(wxCommandEvent&)
{
    const int i = resolution_->GetSelection();
    // Covers a list without a selection, which reports -1, and a count of 0 after a failed
    // enumeration.
    if (i < 0 || i >= sizeCount_) return;
    cameras_.SetHWResolution(selected_, sizes_[size_t(i)].first, sizes_[size_t(i)].second);
}

// Flags and angle travel together, so a change to one of them sends the current state of the other
// along.
void CamView::HandFlags() { cameras_.SetImageFlags(selected_, imageFlags_, angle_); }

void CamView::OnGray(wxCommandEvent&)
{
    // Only the grey bit changes; turn and mirror bits in the same word stay as they are.
    imageFlags_ = gray_->GetValue() ? imageFlags_ | CamImageFlags::Grey : imageFlags_ & ~CamImageFlags::Grey;
    HandFlags();
}

// Replaces the turn in imageFlags_ by the one of the pressed button. The fixed turns go to the
// camera at once with the angle reset to 0, while the adjustable one opens the angle field and
// leaves early, because its angle is still to be typed.
void CamView::OnRotation(wxCommandEvent&)
{
    // Without clearing first, going from 90° cw to 180° would leave both flags set.
    imageFlags_ &= ~AllRotations;
    angleField_->Disable();
    for (int i = 0; i < 5; ++i) {
        if (!rotation_[size_t(i)]->GetValue()) continue;
        imageFlags_ |= RotationFlags[i];
        if (RotationFlags[i] == CamImageFlags::FreeRotation) {
            // Takes effect with Enter in the angle field.
            angleField_->Enable();
            angleField_->SetFocus();
            return;
        }
    }
    angle_ = 0.0;
    HandFlags();
}

// Completes the adjustable rotation: OnRotation has already put its flag into imageFlags_, so flag
// and typed angle now reach the camera together.
void CamView::OnAngleEnter(wxCommandEvent&)
{
    angle_ = StringToDouble(angleField_->GetValue().utf8_string());
    HandFlags();
}

void CamView::OnMirror(wxCommandEvent&)
{
    // Both bits are cleared before the choice is applied, so "none" needs no case of its own and
    // falls to the default.
    imageFlags_ &= ~(CamImageFlags::Mirror | CamImageFlags::Flip);
    switch (mirror_->GetSelection()) {
    case MirrorHorizontal: imageFlags_ |= CamImageFlags::Mirror; break;
    case MirrorVertical: imageFlags_ |= CamImageFlags::Flip; break;
    case MirrorBoth: imageFlags_ |= CamImageFlags::Mirror | CamImageFlags::Flip; break;
    default: break;
    }
    HandFlags();
}

// Serves the colour picker and the check box alike. It reads both controls each time, because
// colour and visibility are handed over in one call.
void CamView::OnCross(wxCommandEvent&)
{
    const wxColour c = crossColour_->GetColour();
    cameras_.SetCrossHair(selected_, crossOn_->GetValue(), c.Red(), c.Green(), c.Blue());
}

void CamView::OnCircle(wxCommandEvent&)
{
    const wxColour c = circleColour_->GetColour();
    cameras_.SetCircle(selected_, circleOn_->GetValue(), CamRgb{c.Red(), c.Green(), c.Blue()});
}

void CamView::OnCircleDiameter(wxScrollEvent& event)
{
    // Divides by 2.0 so that odd diameters keep their half: 25 becomes 12.5, not 12.
    cameras_.SetCircleRadius(selected_, circleDiameter_->GetValue() / 2.0);
    event.Skip();
}

// Moves the cross-hair by one step or back to the centre, starting from the position VideoCam
// holds and not from the text fields, which show a rounded value. The new position is stored first
// and then shown.
void CamView::OnMoveCross(wxCommandEvent& event)
{
    // The buttons remain enabled with "nothing selected", where selected_ is 0 and there is no
    // cross-hair to move.
    if (selected_ < 1 || selected_ > cameras_.GetCameraCount()) return;
    const wxString which = static_cast<wxWindow*>(event.GetEventObject())->GetName();
    double x = 50.0, y = 50.0;
    cameras_.GetCrossPos(selected_, x, y);
    int w = 0, h = 0;
    cameras_.GetHWResolution(selected_, w, h);
    if (which == "ID_RESET") {
        // Needs no capture size, so the reset also works while the camera is closed.
        x = y = 50.0;
    } else {
        // One pixel of the capture size; a closed camera (size 0) leaves the point.
        if (w <= 0 || h <= 0) return;
        // Positions are percentages, so one pixel is 100 divided by the size. At a width of 800 a
        // step is 0.125, and a click on the left arrow takes x from 50 to 49.875.
        const double sx = 100.0 / w, sy = 100.0 / h;
        // The lower limit is one step and not 0, the upper one is 100: at a width of 800, x stays
        // between 0.125 and 100.
        if (which == "ID_LEFT") x = std::max(x - sx, sx);
        if (which == "ID_UP") y = std::max(y - sy, sy);
        if (which == "ID_RIGHT") x = std::min(x + sx, 100.0);
        if (which == "ID_DOWN") y = std::min(y + sy, 100.0);
    }
    cameras_.SetCrossPos(selected_, x, y);
    ShowCrossPos(x, y);
}
