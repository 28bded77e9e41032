#pragma once

// "Tool Settings": the tool and path values of one pen of a plot, opened by the HPGL
// import dialog's pen list for the pen the operator right-clicks. "Layer enabled" says
// whether the pen's strokes are written; "Select Tool" picks the tool from the tool table
// (SelectToolDialog). The dialog keeps nothing of its own beyond its fields: its caller
// fills them (ShowPen, or field by field, disabling those its settings fix) and on OK
// reads them back into the pen record (ReadPen).
//
// The fields' ranges: tool 1 to 999, depth -99999.9 to 99999.9, spindle speed the general
// settings' MinS to MaxS, both feeds 1 to 60 times the machine's greatest axis velocity
// (per second, so per minute). Lengths and feeds are shown in the display unit.
//
// GUI thread only.

#include "coregui/DialogBase.h"
#include "coregui/NumberField.h"

class wxButton;
class wxCheckBox;
class wxTextCtrl;
struct HPGL_Pen;

class StiftDialog : public DialogBase {
public:
    StiftDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~StiftDialog() override;

    // The pen's values into the fields, and back (a field that holds no number reads as 0).
    void ShowPen(const HPGL_Pen& pen);
    void ReadPen(HPGL_Pen& pen) const;

    wxCheckBox* GetEnabledBox() const { return enabled_; }
    wxButton* GetSelectToolButton() const { return selectTool_; }
    wxTextCtrl* GetToolField() const { return tool_; }
    NumberField& GetDepthField() { return depth_; }
    NumberField& GetSpindleField() { return spindle_; }
    NumberField& GetFeedField() { return feed_; }
    NumberField& GetZFeedField() { return zFeed_; }

private:
    // "Select Tool": the chosen tool's number into the tool field. The field stays as it
    // was when the operator cancels or chooses no tool.
    void OnSelectTool(wxCommandEvent& event);

    wxCheckBox* enabled_ = nullptr;
    wxButton* selectTool_ = nullptr;
    wxTextCtrl* tool_ = nullptr;
    NumberField depth_;
    NumberField spindle_;
    NumberField feed_;
    NumberField zFeed_;
};
