#pragma once

// "Change Tool": the dialog of the manual tool change. The operator picks a tool from the
// tool table's list (or types a tool number and place), chooses how the change is carried
// out ("manual Toolchange", "automatic Toolchange", "change number only") and whether the
// tool length is measured afterwards, and presses "Execute" (OK). The main window's
// tool-change command presets the "measure Length" box, shows it modally and reads the
// choices after OK. GUI thread only.

#include "coregui/DialogBase.h"
#include "runctl/ToolChangePlan.h"

class wxCheckBox;
class wxListBox;
class wxRadioBox;
class wxSpinCtrl;
class ToolTable;

class ToolChangeDialog : public DialogBase {
public:
    static constexpr int MaxToolNumber = 9999;

    // The list shows the tools of `tools`; the current tool is preselected.
    ToolChangeDialog(wxWindow* parent, const ToolTable& tools, int currentTool, int currentPlace);

    // The chosen tool's number and place.
    void GetSelection(int& number, int& place) const;
    ToolChangeMode GetMode() const;
    void SetMode(ToolChangeMode mode);
    bool IsMeasureLength() const;
    void SetMeasureLength(bool measure);

    wxListBox* GetToolList() const { return list_; }
    wxSpinCtrl* GetNumberField() const { return number_; }
    wxSpinCtrl* GetPlaceField() const { return place_; }

private:
    void OnToolSelected();

    const ToolTable& tools_;
    wxListBox* list_ = nullptr;
    wxSpinCtrl* number_ = nullptr;
    wxSpinCtrl* place_ = nullptr;
    wxRadioBox* mode_ = nullptr;
    wxCheckBox* measure_ = nullptr;
};
