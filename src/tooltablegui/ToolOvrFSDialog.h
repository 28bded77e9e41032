#pragma once

// "Tool Settings": the feed and speed of one tool of the job's tool selection. Two switches
// make the tool's own default feed and speed replace the NC program's F and S at each
// selection of the tool, and two fields edit those values (F 1 to 10000, S 0 to the
// machine's highest speed or power "MaxS"). The trajectory settings open it on a double
// click in their tool list, preset it (SetValues) and read the switches and the values
// after OK. The dialog stores nothing itself. GUI thread only.

#include "coregui/DialogBase.h"
#include "coregui/NumberField.h"

struct ToolRecord;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class ToolOvrFSDialog : public DialogBase {
public:
    static constexpr double MinFeed = 1.0;
    static constexpr double MaxFeed = 10000.0;

    ToolOvrFSDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);

    // Fills the dialog for the tool: "T<number> <name>", the two switches, its default
    // speed and its default feed (the general default feed while the tool's is below 1).
    void SetValues(const ToolRecord& tool, bool replaceF, bool replaceS);

    bool IsReplaceF() const;
    bool IsReplaceS() const;
    // The fields' numbers (0 for a text that is no number).
    double GetFeed() const;
    double GetSpeed() const;

    // For the tests.
    wxStaticText* GetToolText() const { return toolText_; }
    wxCheckBox* GetReplaceFBox() const { return replaceF_; }
    wxCheckBox* GetReplaceSBox() const { return replaceS_; }
    wxTextCtrl* GetFeedField() const { return feed_.GetCtrl(); }
    wxTextCtrl* GetSpeedField() const { return speed_.GetCtrl(); }

private:
    void ReadValues() override;

    wxStaticText* toolText_ = nullptr;
    wxCheckBox* replaceF_ = nullptr;
    wxCheckBox* replaceS_ = nullptr;
    NumberField feed_;
    NumberField speed_;
};
