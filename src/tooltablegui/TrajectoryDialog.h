#pragma once

// "Trajectory Settings": how the loaded job is cut, without changing the NC program. The
// page "Trajectory" holds the CV mode default and its corner tolerance and the global
// replacement of the program's F and S ("Apply permanently" or "Only for this job"); the
// page "Drum Engraving" switches drum engraving and takes the drum's size as diameter,
// radius or circumference (each fills the other two). Below, "Tool selection" lists one
// entry per tool number: unticked, the tool is left out of the job; a double click opens
// "Tool Settings" (ToolOvrFSDialog) for its own replacement of F and S.
//
// The dialog edits a TrajectoryChange loaded when it is made; OK applies it (the
// configuration, the tools, ToolTable.txt and ParameterTable.txt), Cancel applies nothing.
// Controls the user has no right for are disabled (the rights below ActionTrajectory);
// without ActionTrajectoryChangeToolAssign a double click opens nothing.
//
// The main window's trajectory command shows it, applies the F and S replacement to the
// displays, rebuilds the preview when a drum setting or "select all" changed
// (IsModified), and shows or hides each tool's paths in the 3D view
// (ApplyToolVisibility). GUI thread only.

#include "coregui/DialogBase.h"
#include "coregui/NumberField.h"
#include "machine/TrajectorySettings.h"

class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;

class TrajectoryDialog : public DialogBase {
public:
    TrajectoryDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);
    ~TrajectoryDialog() override;

    // A drum setting or "select all" changed while the dialog was open (OK or Cancel).
    bool IsModified() const { return changed_; }
    // Every tool's paths in the 3D view shown or hidden as the tool is in the job or not.
    void ApplyToolVisibility() const;
    // A double click in the tool list: the per-tool dialog on the selected entry.
    void OnToolListDoubleClicked();

    const TrajectoryChange& GetChange() const { return change_; }

    // For the tests.
    wxNotebook* GetNotebook() const { return notebook_; }
    wxCheckBox* GetCvBox() const { return cv_; }
    wxTextCtrl* GetToleranceField() const { return tolerance_.GetCtrl(); }
    wxCheckBox* GetReplaceFBox() const { return replaceF_; }
    wxTextCtrl* GetReplaceFField() const { return replaceFby_.GetCtrl(); }
    wxCheckBox* GetReplaceSBox() const { return replaceS_; }
    wxTextCtrl* GetReplaceSField() const { return replaceSby_.GetCtrl(); }
    wxChoice* GetPermanentChoice() const { return permanent_; }
    wxCheckBox* GetDrumBox() const { return drumActive_; }
    wxStaticText* GetDrumNote() const { return drumNote_; }
    wxTextCtrl* GetDiameterField() const { return diameter_.GetCtrl(); }
    wxTextCtrl* GetRadiusField() const { return radius_.GetCtrl(); }
    wxTextCtrl* GetCircumferenceField() const { return circumference_.GetCtrl(); }
    wxCheckListBox* GetToolList() const { return tools_; }
    wxCheckBox* GetSelectAllBox() const { return selectAll_; }

private:
    enum class DrumField { Diameter, Radius, Circumference };

    void ShowValues() override;
    void ReadValues() override;
    void ApplyChange() override;
    void ApplyRights();
    void UpdateDrumAxisNote();
    void OnDrumFieldChanged(DrumField field);
    void OnSelectAll();

    TrajectoryChange change_;
    bool changed_ = false;
    wxNotebook* notebook_ = nullptr;
    wxCheckBox* cv_ = nullptr;
    NumberField tolerance_;
    wxCheckBox* replaceF_ = nullptr;
    NumberField replaceFby_;
    wxCheckBox* replaceS_ = nullptr;
    NumberField replaceSby_;
    wxChoice* permanent_ = nullptr;
    wxCheckBox* drumActive_ = nullptr;
    wxStaticText* drumNote_ = nullptr;
    NumberField diameter_;
    NumberField radius_;
    NumberField circumference_;
    wxCheckListBox* tools_ = nullptr;
    wxCheckBox* selectAll_ = nullptr;
};
