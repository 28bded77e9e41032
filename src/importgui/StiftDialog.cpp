/*
 * Builds a two-column form for one pen and moves the values between the form and the pen record.
 * The constructor creates the fields and ties four of them to NumberField objects, which carry the
 * unit and range; the tool number is a plain integer text. ShowPen and ReadPen then work on the
 * same six values in opposite directions, and the tool button can fill in the tool field in
 * between.
 */
#include "importgui/StiftDialog.h"

#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"
#include "core/WxString.h"
#include "coregui/IntValidator.h"
#include "coregui/myTextCtrl.h"
#include "import/HPGL_Parser.h"
#include "tooltablegui/SelectToolDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 5;
constexpr int MinTool = 1;
constexpr int MaxTool = 999;
constexpr double DepthLimit = 99999.9;
constexpr double SecondsPerMinute = 60.0;

wxString Tr(const char* english) { return ToWxString(Translate(english)); }

} // namespace

StiftDialog::StiftDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Tool Settings"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, Tr("Path settings"));
    // The fields are children of the static box, not of the dialog, as wxWidgets recommends for
    // controls inside a wxStaticBoxSizer.
    wxWindow* inside = box->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2);
    // A row without a right-hand control still needs its second cell: the spacer fills it, or the
    // next row's label would slip into the right column.
    const auto row = [&](wxWindow* left, wxWindow* right) {
        grid->Add(left, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
        if (right)
            grid->Add(right, 1, wxALL | wxEXPAND, Border);
        else
            grid->AddStretchSpacer();
    };
    const auto field = [&](const char* name) {
        return new myTextCtrl(inside, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                              wxDefaultValidator, name);
    };
    const auto label = [&](const char* text) { return new wxStaticText(inside, wxID_ANY, Tr(text)); };

    // The input controls are created from top to bottom, because wxWidgets tabs through siblings
    // in the order of their creation.
    enabled_ = new wxCheckBox(inside, wxID_ANY, Tr("Layer enabled"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_CHECKBOX1");
    enabled_->SetValue(true);
    row(enabled_, nullptr);
    selectTool_ = new wxButton(inside, wxID_ANY, Tr("Select Tool"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_BUTTON1");
    tool_ = field("ID_TEXTCTRL1");
    SetIntValidator(tool_, MinTool, MaxTool);
    // Beside its button, no label names it.
    SetFieldCaption(tool_, Tr("Tool"));
    row(selectTool_, tool_);

    const LengthUnit shown = GetDisplayLengthUnit();
    // A MaxAxisVelocity of 50 gives both feed fields an upper limit of 3000.
    const double maxFeed = SecondsPerMinute * TheMachineConfig.MaxAxisVelocity.Get();
    const auto number = [&](const char* text, const char* name, NumberField& f, const FieldUnit& unit, double minimum,
                            double maximum) {
        wxTextCtrl* ctrl = field(name);
        f.Attach(ctrl, unit, minimum, maximum);
        row(label(text), ctrl);
    };
    number("Z-depth", "ID_TEXTCTRL2", depth_, FieldUnit::Length(shown), -DepthLimit, DepthLimit);
    number("Spindle speed", "ID_TEXTCTRL3", spindle_, FieldUnit::Plain(), TheGeneralConfig.MinS.Get(),
           TheGeneralConfig.MaxS.Get());
    number("XY-Feed", "ID_TEXTCTRL4", feed_, FieldUnit::Feed(shown), 1.0, maxFeed);
    number("Z-Feed", "ID_TEXTCTRL5", zFeed_, FieldUnit::Feed(shown), 1.0, maxFeed);
    // Extra width goes to the input column, so the labels keep theirs.
    grid->AddGrowableCol(1);
    box->Add(grid, 1, wxALL | wxEXPAND, Border);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(box, 1, wxALL | wxEXPAND, Border);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, Border);
    selectTool_->Bind(wxEVT_BUTTON, &StiftDialog::OnSelectTool, this);
    FinishLayout(top, Placement::OnParent);
}

StiftDialog::~StiftDialog() = default;

void StiftDialog::ShowPen(const HPGL_Pen& pen)
{
    enabled_->SetValue(pen.active);
    // ChangeValue, unlike SetValue, sends no text event, so filling the field does not look like
    // typing.
    tool_->ChangeValue(ToWxString(IntToString(pen.tool)));
    depth_.SetValue(pen.depth);
    spindle_.SetValue(pen.spindleSpeed);
    feed_.SetValue(pen.feed);
    zFeed_.SetValue(pen.zFeed);
}

// Writes these six values whether or not they changed; the record's other values stay as they are.
void StiftDialog::ReadPen(HPGL_Pen& pen) const
{
    pen.active = enabled_->GetValue();
    pen.tool = StringToInt(tool_->GetValue().utf8_string());
    pen.depth = depth_.GetValue();
    pen.spindleSpeed = spindle_.GetValue();
    pen.feed = feed_.GetValue();
    pen.zFeed = zFeed_.GetValue();
}

void StiftDialog::OnSelectTool(wxCommandEvent&)
{
    SelectToolDialog select(this);
    int number = 0;
    // GetSelection fills both numbers, but only the tool number is used here.
    int place = 0;
    // "no tool" (0) is no number for this field.
    if (select.ShowModal() == wxID_OK && select.GetSelection(number, place) && number > 0)
        tool_->ChangeValue(ToWxString(IntToString(number)));
}
