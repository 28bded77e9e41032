/*
 * Lays out the warnings, the settings and the three ways to resume, and moves the values between
 * these controls and a RunFromChoice. The constructor sizes the dialog with all warnings in place
 * and fills in the values; Run then hides the warnings that do not apply and waits for the answer.
 * A click on a way reaches the choice at once through OnWay, while the fields are taken over by
 * ReadValues. ApplyChange keeps the result that Run hands back.
 */
#include "dialogsgui/RunFromDialog.h"

#include "coregui/ImageFile.h"
#include "coregui/myTextCtrl.h"
#include "dialogsgui/DialogText.h"

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

constexpr int kBorder = 5;

} // namespace

RunFromDialog::RunFromDialog(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Resume Program"))
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* warnings = new wxFlexGridSizer(0, 2, 0, 0);
    const wxBitmap attention = AttentionPicture();
    cautionPicture_ = new wxStaticBitmap(this, wxID_ANY, attention);
    cautionText_ = new wxStaticText(
        this, wxID_ANY,
        Tr("Caution! The machine has been moved since the program was\ninterrupted. Continuing bears the risk of a "
           "collision. Please make\nsure that the correct tool is inserted, workpiece offset and\nlength "
           "compensation has been set accordingly and no obstacles\nare in the way."));
    warningPicture_ = new wxStaticBitmap(this, wxID_ANY, attention);
    warningText_ = new wxStaticText(
        this, wxID_ANY,
        Tr("Warning! The cursor in the NC-Program has been set to a \ndifferent line since the program last "
           "stopped. Are you sure that\nyou want to run from this point?"));
    warnings->Add(cautionPicture_, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    warnings->Add(cautionText_, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    warnings->Add(warningPicture_, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    warnings->Add(warningText_, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    top->Add(warnings, 0, wxALL, kBorder);

    top->Add(new wxStaticText(this, wxID_ANY,
                              Tr("If you are uncertain please choose \"Cancel\", double check position "
                                 "and\nsettings and reduce the feed override to a small value before continuing.")),
             0, wxALL, 2 * kBorder);

    auto* settings = new wxGridBagSizer(0, 0);
    auto* safeZ = new myTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    // The field must be attached before its unit label is asked for below, since the unit is given
    // here. An emptied field is refused, unlike the feed, which is attached without that demand.
    safeZ_.Attach(safeZ, FieldUnit::Length(LengthUnit::Millimetre), RunFromChoice::SafeZMin, RunFromChoice::SafeZMax,
                  EmptyField::MustBeGiven);
    settings->Add(new wxStaticText(this, wxID_ANY, Tr("Safe Z level")), wxGBPosition(0, 0), wxDefaultSpan,
                  wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    settings->Add(safeZ, wxGBPosition(0, 1), wxDefaultSpan, wxALL | wxEXPAND, kBorder);
    settings->Add(new wxStaticText(this, wxID_ANY, safeZ_.GetUnitLabel()), wxGBPosition(0, 2), wxDefaultSpan,
                  wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    rapidXY_ = new wxCheckBox(this, wxID_ANY, Tr("Use rapid XY feed at safe Z level"));
    settings->Add(rapidXY_, wxGBPosition(1, 0), wxGBSpan(1, 3), wxALL, kBorder);
    auto* feed = new myTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    feed_.Attach(feed, FieldUnit::Feed(LengthUnit::Millimetre), 0.0, RunFromChoice::GetFeedMax());
    settings->Add(new wxStaticText(this, wxID_ANY, Tr("Feed rate")), wxGBPosition(2, 0), wxDefaultSpan,
                  wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    settings->Add(feed, wxGBPosition(2, 1), wxDefaultSpan, wxALL | wxEXPAND, kBorder);
    settings->Add(new wxStaticText(this, wxID_ANY, feed_.GetUnitLabel()), wxGBPosition(2, 2), wxDefaultSpan,
                  wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    top->Add(settings, 0, wxALL, kBorder);

    auto* ways = new wxFlexGridSizer(0, 2, 0, 0);
    // The way is captured by value in the click handler, which outlives this constructor. The
    // button itself has an empty label; its text stands in the second column, where it can run
    // over several lines.
    auto addWay = [&](RunFromWay way, long style, const char* text) {
        auto* button = new wxRadioButton(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, style);
        button->Bind(wxEVT_RADIOBUTTON, [this, way](wxCommandEvent&) { OnWay(way); });
        ways->Add(button, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
        ways->Add(new wxStaticText(this, wxID_ANY, Tr(text)), 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
        return button;
    };
    // wxRB_GROUP starts the group and the next two buttons join it, so selecting one clears the
    // others. This one must therefore be created first.
    retract_ = addWay(RunFromWay::Retract, wxRB_GROUP,
                      "Retract tool to safe Z level, move XY to start position, then\nplunge Z to final coordinate "
                      "and continue with selected line.");
    immediate_ = addWay(RunFromWay::Immediate, 0,
                        "Start immediately from the current position and line. (warning: can\nresult in diagonal "
                        "move of all axes simultaneously)");
    cursorOnly_ = addWay(RunFromWay::CursorOnly, 0,
                         "Set the cursor back to the line where the program was stopped\nand do NOT start it "
                         "immediately.");
    top->Add(ways, 0, wxALL, kBorder);

    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, kBorder);
    FinishLayout(top);
    ShowValues();
}

wxRadioButton* RunFromDialog::GetWayButton(RunFromWay way) const
{
    // CursorOnly leaves the switch and shares the final return, so a value outside the enum also
    // yields a button and not a null pointer.
    switch (way) {
    case RunFromWay::Retract: return retract_;
    case RunFromWay::Immediate: return immediate_;
    case RunFromWay::CursorOnly: break;
    }
    return cursorOnly_;
}

int RunFromDialog::Run(int flags)
{
    const RunFromWarnings shown = GetRunFromWarnings(flags);
    cautionPicture_->Show(shown.caution);
    cautionText_->Show(shown.caution);
    warningPicture_->Show(shown.warningPicture);
    warningText_->Show(shown.warningText);
    // The size stays the one with every warning shown.
    Layout();
    // ApplyChange overwrites this while the dialog is shown. Resetting it first keeps a result of
    // an earlier call from being returned if nothing is applied this time.
    result_ = RunFromCancelled;
    if (ShowModal() != wxID_OK) return RunFromCancelled;
    return result_;
}

bool RunFromDialog::GetRapidXY() const
{
    return rapidXY_->GetValue();
}

void RunFromDialog::ShowValues()
{
    safeZ_.SetValue(choice_.safeZMm);
    feed_.SetValue(choice_.feedMmPerMin);
    // Setting a radio button from code sends no event, so OnWay does not run and the rapid check
    // box has to be brought up to date separately.
    GetWayButton(choice_.GetWay())->SetValue(true);
    ShowRapidXY();
}

// The way is not read here, because OnWay has already passed each click on to the choice.
void RunFromDialog::ReadValues()
{
    // OK has refused an emptied field: the field holds a number.
    choice_.TakeSafeZ(safeZ_.GetNumber());
    choice_.feedMmPerMin = feed_.GetValue();
    choice_.rapidXY = rapidXY_->GetValue();
}

void RunFromDialog::ApplyChange()
{
    result_ = choice_.Apply();
}

void RunFromDialog::OnWay(RunFromWay way)
{
    // The tick is saved before the way changes, because ShowRapidXY sets the box from the choice;
    // without this line a tick the operator has just made or removed would be lost.
    choice_.rapidXY = rapidXY_->GetValue();
    choice_.SelectWay(way);
    ShowRapidXY();
}

void RunFromDialog::ShowRapidXY()
{
    rapidXY_->SetValue(choice_.rapidXY);
    // Comes from the choice, which decides whether the rapid setting can be changed for the
    // selected way.
    rapidXY_->Enable(choice_.IsRapidXYEnabled());
}
