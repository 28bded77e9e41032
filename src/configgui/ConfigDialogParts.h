#pragma once

// The small builders the pages of ConfigDialog share: translated captions, choices filled
// from the engine's entry tables, and the number fields with their unit labels.
// GUI thread only.

#include "config/ChoiceValue.h"
#include "core/Language.h"
#include "core/WxString.h"
#include "coregui/NumberField.h"
#include "coregui/myTextCtrl.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <array>

namespace config_parts {

constexpr int Border = 5;

inline wxString Tr(const char* english)
{
    return ToWxString(Translate(english));
}

inline wxStaticText* Label(wxWindow* parent, const char* english)
{
    return new wxStaticText(parent, wxID_ANY, Tr(english));
}

// A unit as shown beside its field ("^0" as the degree sign).
inline wxString TrUnit(const char* unit)
{
    return ToWxString(TranslateUnit(unit));
}

template <size_t N>
wxChoice* MakeChoice(wxWindow* parent, const std::array<const char*, N>& entries)
{
    auto* choice = new wxChoice(parent, wxID_ANY);
    for (const char* entry : entries) choice->Append(Tr(entry));
    choice->SetSelection(0);
    return choice;
}

// A right-aligned number field of the range, tied to `field`; its values are plain (the
// dialog shows millimetres and degrees only).
inline myTextCtrl* MakeNumber(wxWindow* parent, NumberField& field, FieldRange range, long style = 0)
{
    auto* ctrl = new myTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_RIGHT | style);
    field.Attach(ctrl, FieldUnit::Plain(), range.minimum, range.maximum, range.emptyField);
    return ctrl;
}

// A row of a three-column grid: the label, the number field and its unit.
inline void AddNumberRow(wxFlexGridSizer* grid, wxWindow* parent, const char* label, NumberField& field,
                         FieldRange range, const char* unit, int labelFlags = 0)
{
    grid->Add(Label(parent, label), 0, wxALL | wxALIGN_CENTER_VERTICAL | labelFlags, Border);
    grid->Add(MakeNumber(parent, field, range), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    grid->Add(new wxStaticText(parent, wxID_ANY, unit[0] ? TrUnit(unit) : wxString()), 0,
              wxALL | wxALIGN_CENTER_VERTICAL, Border);
}

// The choice's selection as the choice shows a stored value: none when it has no entry.
inline void ShowChoice(wxChoice* choice, const ChoiceValue& value)
{
    choice->SetSelection(value.GetSelection());
}

inline void ReadChoice(const wxChoice* choice, ChoiceValue& value)
{
    value.Select(choice->GetSelection());
}

} // namespace config_parts
