#pragma once

// "Corvanto2 Configuration": the machine set-up in one modal dialog of ten pages. This
// build has the pages "General" (language, machine type, description, display units,
// automatic reload, preview and restore options, tool change, G53, updates), "Extras"
// (planner, spindle, display and jog extras), "Special" (drum, laser, foam wire,
// torch-height control, tangential knife, enabled by machine type), "Safety" (program
// stop, homing, safety door and circuit, brake, soft limits) and "Maintenance"
// (maintenance and lubrication intervals); the tabs "Assign Axes", "Axes Config",
// "Input/Output", "Jogspeed" and "Variables" stand empty, and what they would edit is saved
// as it was loaded.
//
// The change object is the engine's ConfigChange: the dialog shows its values, reads them
// back on Save, and Save applies it (ApplyChanges: the files are written, then come the
// language notice and the backup advice). Cancel, Escape and the close box ask whether to
// discard when something was changed (a click or choice that marks the dialog modified,
// or a typed edit of a watched text field), once; No keeps the dialog open. A dialog that
// ends without Save discards the change (ConfigChange::Discard).
//
// The owner creates it for one use, shows it modally and destroys it. GUI thread only.

#include "configedit/ConfigChange.h"
#include "coregui/DialogBase.h"
#include "coregui/NumberField.h"

#include <array>
#include <memory>
#include <vector>

class myTextCtrl;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxDirDialog;
class wxNotebook;
class wxPanel;
class wxRadioButton;
class wxTextCtrl;

class ConfigDialog : public DialogBase {
public:
    enum Page {
        PageGeneral,
        PageAssignAxes,
        PageAxesConfig,
        PageExtras,
        PageInputOutput,
        PageJogspeed,
        PageSpecial,
        PageSafety,
        PageVariables,
        PageMaintenance,
        NumPages
    };

    // The controls of the pages, for the tests.
    struct Controls {
        wxNotebook* notebook = nullptr;
        std::array<wxPanel*, NumPages> pages{};
        wxButton* save = nullptr;
        wxButton* cancel = nullptr;

        // General
        wxChoice* language = nullptr;
        wxChoice* machineType = nullptr;
        myTextCtrl* description = nullptr;
        wxChoice* displayUnits = nullptr;
        wxChoice* watchMode = nullptr;
        myTextCtrl* watchPath = nullptr;
        wxButton* watchChoose = nullptr;
        wxCheckBox* loadLastJob = nullptr;
        wxCheckBox* stopOnError = nullptr;
        wxCheckBox* ignoreZPreview = nullptr;
        wxChoice* restoreTransformation = nullptr;
        wxChoice* restoreSurfaceMapping = nullptr;
        wxChoice* toolChange = nullptr;
        wxCheckBox* alwaysG79 = nullptr;
        wxCheckBox* toolChangeInterruptible = nullptr;
        wxChoice* g53Mode = nullptr;
        wxChoice* updateType = nullptr;

        // Extras
        NumberField maxStopAngle, trajectTol, maxBendAngle, cvAcceler, centerTolerance, pwmFreq;
        NumberField minS, maxS, spindleDelay, spindleRamp, coolantDelay, defaultFeed, defaultRpm;
        NumberField sCurveTime, sCurveRate, sCurveSpeed;
        wxCheckBox* cvAccLimited = nullptr;
        wxCheckBox* centerAbs = nullptr;
        wxCheckBox* displayF = nullptr;
        wxCheckBox* displayS = nullptr;
        wxCheckBox* displayOvr = nullptr;
        wxCheckBox* invertPwm = nullptr;
        wxCheckBox* defaultCv = nullptr;
        wxCheckBox* displayM4 = nullptr;
        wxCheckBox* ignoreD = nullptr;
        wxCheckBox* displayM7 = nullptr;
        wxCheckBox* hideZeroAll = nullptr;
        wxChoice* mistNozzles = nullptr;

        // Special
        NumberField rotDiameter, drumPosX, drumPosY, drumPosZ, laserBias, wireLength;
        NumberField thcDivider, thcGain, thcMinVolt, thcMaxVolt, thcDeadband, thcJogSpeed;
        NumberField tanStopAngle, tanSkipAngle;
        wxRadioButton* drumXOntoB = nullptr;
        wxRadioButton* drumYOntoA = nullptr;
        wxRadioButton* drumNone = nullptr;
        wxCheckBox* autoDrumPos = nullptr;
        wxCheckBox* thcUseLimits = nullptr;
        wxChoice* thcAutoMode = nullptr;
        wxChoice* pierceMode = nullptr;

        // Safety
        wxCheckBox* spindleOff = nullptr;
        wxCheckBox* coolantOff = nullptr;
        wxCheckBox* retractZ = nullptr;
        NumberField safeZLevel;
        wxCheckBox* saveZReset = nullptr;
        wxCheckBox* runFromRapid = nullptr;
        std::array<wxRadioButton*, 3> warnHome{};  // by ConfigSafetyValues::WarnHome
        wxRadioButton* enforceHoming = nullptr;
        wxCheckBox* homeAfterStop = nullptr;
        wxRadioButton* homeWhileMoving = nullptr;
        wxRadioButton* homeAlways = nullptr;
        std::array<wxRadioButton*, 4> door{};      // by ConfigSafetyValues::Door
        NumberField reducedSpeed;
        wxRadioButton* circuitNone = nullptr;
        wxRadioButton* circuitRedundant = nullptr;
        wxCheckBox* enablePermanent = nullptr;
        NumberField brakeDelay;
        wxCheckBox* enforceSoftLimits = nullptr;

        // Maintenance, by ConfigMaintenanceValues::Interval
        std::array<wxCheckBox*, ConfigMaintenanceValues::NumIntervals> intervalBoxes{};
        std::array<NumberField, ConfigMaintenanceValues::NumIntervals> intervalFields;
        wxCheckBox* pdfBox = nullptr;
        wxTextCtrl* pdfName = nullptr;
        NumberField pulse;
    };

    // The id is not used: the dialog's window id is always wxID_ANY.
    explicit ConfigDialog(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~ConfigDialog() override;

    // Discards the change when the dialog ends without Save.
    int ShowModal() override;

    // The apply step, which ShowModal runs after Save: the change is applied and the files
    // written (ConfigChange::Apply), then the language notice when another language was
    // chosen, and the backup advice.
    void ApplyChanges();

    // Whether Cancel would ask: something was marked changed, or a watched field edited.
    bool IsModified();
    const Controls& GetControls() const { return c_; }
    const ConfigChange& GetChange() const { return change_; }

protected:
    // For the toolkit's floor in the benchmark: the same pages and controls, neither
    // loaded nor filled.
    struct Unfilled {};
    ConfigDialog(wxWindow* parent, Unfilled);

private:
    void Build();
    void BuildGeneralPage(wxPanel* page);
    void BuildExtrasPage(wxPanel* page);
    void BuildSpecialPage(wxPanel* page);
    void BuildSafetyPage(wxPanel* page);
    void BuildMaintenancePage(wxPanel* page);

    // DialogBase: the load step and the reading back.
    void ShowValues() override;
    void ReadValues() override;
    void ApplyChange() override;
    void ShowGeneral();
    void ReadGeneral();
    void ShowExtras();
    void ReadExtras();
    void ShowSpecial();
    void ReadSpecial();
    void ShowSafety();
    void ReadSafety();
    void ShowMaintenance();
    void ReadMaintenance();

    // Change tracking and the discard question.
    void OnValueChanged(wxCommandEvent& event);
    void UpdateModifiedFlag();
    bool ConfirmDiscard();
    void OnCancel(wxCommandEvent& event);
    // A number field whose typed edits count as a change.
    void Watch(const NumberField& field);

    // General
    void OnLanguageChanged(wxCommandEvent& event);
    void OnMachineTypeChanged(wxCommandEvent& event);
    void OnSelectWatchDir(wxCommandEvent& event);
    void OnG53ModeChanged(wxCommandEvent& event);
    void OnUpdateTypeChanged(wxCommandEvent& event);
    // The machine type's share of the axis assignment's refresh: the Special page's groups.
    void RefreshAxisAssignment(bool loading);
    int SelectedMachineType() const;

    // Extras
    void OnCvAccelerationClicked(wxCommandEvent& event);
    void UpdateCvAcceleration();

    // Special
    void UpdateSpecialControls();
    DrumProjection SelectedDrumProjection() const;
    void OnDrumAxisChanged(wxCommandEvent& event);
    void OnThcUseLimits(wxCommandEvent& event);

    // Safety
    void OnDoorSlowJogSelected(wxCommandEvent& event);
    void OnDoorModeSelected(wxCommandEvent& event);
    void OnHomeAfterStopClicked(wxCommandEvent& event);

    // Maintenance: Enter in an interval's field ticks its box by the number.
    void OnIntervalEnter(int interval);
    void OnPdfEnter(wxCommandEvent& event);

    const bool filled_;
    ConfigChange change_;
    Controls c_;
    bool modified_ = false;
    int previousMachineType_ = 0;
    // The text fields whose typed edits mark the dialog modified.
    std::vector<wxTextCtrl*> watched_;
    // The watch folder's chooser, made at its first use.
    wxDirDialog* dirChooser_ = nullptr;
};
