#pragma once

// "Change Tool": the dialog of the manual tool change. The operator picks the tool to have
// in the spindle, or "no tool", from the list of all tools (ToolSelectCtrl, opened on the
// current tool and sorted by a clicked column), chooses how the change is done ("manual
// Toolchange", "automatic Toolchange", "change number only"; preset from the general
// setting "ToolChangeMode") and whether the tool length is measured afterwards, and
// presses "Execute" (OK). The dialog changes nothing itself: the main window's tool-change
// command presets "measure Length", shows it modally and reads the choices after OK.
// Choosing "change number only" unticks "measure Length". GUI thread only.

#include "coregui/DialogBase.h"
#include "runctl/ToolChangePlan.h"

class ToolSelectCtrl;
class wxCheckBox;
class wxChoice;

class ToolChangeDialog : public DialogBase {
public:
    ToolChangeDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);
    ~ToolChangeDialog() override;

    // The number and place of the selected row ("no tool": 0 and 0); false, both
    // untouched, when no row is selected.
    bool GetSelection(int& number, int& place) const;
    ToolChangeMode GetMode() const;
    void SetMode(ToolChangeMode mode);
    bool IsMeasureLength() const;
    void SetMeasureLength(bool measure);

    // For the tests.
    ToolSelectCtrl* GetList() const { return list_; }
    wxChoice* GetModeChoice() const { return modeChoice_; }
    wxCheckBox* GetMeasureLengthBox() const { return measureLengthBox_; }

private:
    ToolSelectCtrl* list_ = nullptr;
    wxChoice* modeChoice_ = nullptr;
    wxCheckBox* measureLengthBox_ = nullptr;
};
