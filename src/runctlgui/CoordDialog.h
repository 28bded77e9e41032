#pragma once

// The small dialog in which the operator types a new work coordinate for one axis: one
// number field, ended by Enter, and a "relative" box (the number is then added to the
// current value). It has no buttons: Enter ends it with OK, the close box or Esc with
// Cancel. The main window opens it on a double click on an axis value of a coordinate
// display, places and pre-fills it, runs it and reads the field and the box; turning them
// into a work offset is the window's. GUI thread only.

#include "coregui/DialogBase.h"

class wxCheckBox;
class wxCommandEvent;
class wxTextCtrl;

class CoordDialog : public DialogBase {
public:
    // The typed number may lie in this range (the field's validator clamps it there when
    // the field loses the focus).
    static constexpr double MaxValue = 999999999.999;
    static constexpr int FieldMinWidthDu = 100;
    static constexpr int FieldFontPoints = 16;
    static constexpr int MinWidth = 200;

    CoordDialog(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~CoordDialog() override;

    wxTextCtrl* GetValueField() const { return value_; }
    wxCheckBox* GetRelativeBox() const { return relative_; }
    // The field's text when Enter was pressed (empty when the dialog was closed), and the
    // box's state after the run.
    wxString GetValueText() const;
    bool IsRelative() const;

    // The ids of the two controls, shared by every instance.
    static wxWindowID GetValueId();
    static wxWindowID GetRelativeId();

private:
    void OnTextEnter(wxCommandEvent& event);

    wxTextCtrl* value_ = nullptr;
    wxCheckBox* relative_ = nullptr;
    wxString entered_;
};
