#pragma once

// "Resume Program": the Start command shows it, instead of starting at once, when a run
// was interrupted and since then the machine was moved or another program line was
// selected. It warns the operator, lets them set the safe Z level, the approach feed and
// whether XY moves at the safe Z level use the rapid feed, and asks how to go on:
// retract, move and plunge (RunFromRetract), start at once from here (RunFromImmediate),
// or only put the cursor back on the stop line (RunFromCursorOnly). Its change object is
// the engine's RunFromChoice, which OK applies (stores the settings and the feed).
//
// The "Safe Z level" must be given: OK names an emptied field and the dialog stays (read as
// 0, it would retract to the work's zero). An emptied feed lets "DefaultFeed" stand in.
//
// The caller creates it for one Start command, calls Run once, reads GetRapidXY and
// GetFeedOrDefault, and destroys it. GUI thread only.

#include "coregui/DialogBase.h"
#include "coregui/NumberField.h"
#include "runctl/RunFromChoice.h"

class wxCheckBox;
class wxRadioButton;
class wxStaticBitmap;
class wxStaticText;

class RunFromDialog : public DialogBase {
public:
    // The id, position and size are not used.
    explicit RunFromDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize);

    // Shows the warnings of the program-execution flags word (RunFromMachineMovedFlag,
    // RunFromOtherLineFlag), shows the dialog modally and returns RunFromCancelled (nothing
    // stored) or, after OK, what RunFromChoice::Apply returned.
    int Run(int flags);

    // The rapid choice as the check box shows it; valid until the dialog is destroyed.
    bool GetRapidXY() const;
    // The F variable of the active view, or "DefaultFeed" when that is 0 or below.
    static double GetFeedOrDefault() { return ::GetFeedOrDefault(); }

    // The controls, for the tests.
    wxStaticBitmap* GetCautionPicture() const { return cautionPicture_; }
    wxStaticText* GetCautionText() const { return cautionText_; }
    wxStaticBitmap* GetWarningPicture() const { return warningPicture_; }
    wxStaticText* GetWarningText() const { return warningText_; }
    const NumberField& GetSafeZField() const { return safeZ_; }
    const NumberField& GetFeedField() const { return feed_; }
    wxCheckBox* GetRapidCheckBox() const { return rapidXY_; }
    wxRadioButton* GetWayButton(RunFromWay way) const;

private:
    void ShowValues() override;
    void ReadValues() override;
    void ApplyChange() override;
    void OnWay(RunFromWay way);
    void ShowRapidXY();

    RunFromChoice choice_;
    int result_ = RunFromCancelled;
    wxStaticBitmap* cautionPicture_ = nullptr;
    wxStaticText* cautionText_ = nullptr;
    wxStaticBitmap* warningPicture_ = nullptr;
    wxStaticText* warningText_ = nullptr;
    NumberField safeZ_;
    NumberField feed_;
    wxCheckBox* rapidXY_ = nullptr;
    wxRadioButton* retract_ = nullptr;
    wxRadioButton* immediate_ = nullptr;
    wxRadioButton* cursorOnly_ = nullptr;
};
