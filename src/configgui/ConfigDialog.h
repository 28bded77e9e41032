#pragma once

// "Corvanto2 Configuration": the machine set-up in one modal dialog of ten pages:
// "General" (language, machine type, description, display units, automatic reload,
// preview and restore options, tool change, G53, updates), "Assign Axes" (the axis
// configuration of the machine type, gantry, homing order, backlash, origin corner, the
// motor rows with their axis options), "Axes Config" (one axis record at a time),
// "Extras" (planner, spindle, display and jog extras), "Input/Output" (the signal lists,
// edited on the live mapping through the I/O assignment dialog), "Jogspeed" (jog tables,
// hotkey and handwheel speeds), "Special" (drum, laser, foam wire, torch-height control,
// tangential knife, enabled by machine type), "Safety" (program stop, homing, safety door
// and circuit, brake, soft limits), "Variables" (the persistent variables, the tool
// changer's keep-out box, the start-up macro) and "Maintenance" (maintenance and
// lubrication intervals).
//
// The change object is the engine's ConfigChange: the dialog shows its values, reads them
// back on Save (the axis shown on "Axes Config" is taken back with its questions), and
// Save applies it (ApplyChanges: the files are written, then come the language notice and
// the backup advice). Cancel, Escape and the close box ask whether to discard when
// something was changed (a click or choice that marks the dialog modified, or a typed
// edit of a watched text field), once; No keeps the dialog open. A dialog that ends
// without Save discards the change (ConfigChange::Discard), which also puts the signal
// mapping back. The rules' questions and notices come as message boxes over the dialog.
//
// The owner creates it for one use, shows it modally and destroys it. GUI thread only.

#include "config/ConfigChange.h"
#include "config/ConfigPrompter.h"
#include "coregui/AxisChoice.h"
#include "coregui/DialogBase.h"
#include "coregui/NumberField.h"

#include <array>
#include <memory>
#include <vector>

class InputListCtrl;
class OutputListCtrl;
class VariableListCtrl;
class myTextCtrl;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxDirDialog;
class wxListBox;
class wxListEvent;
class wxNotebook;
class wxPanel;
class wxRadioButton;
class wxSlider;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

class ConfigDialog : public DialogBase, private ConfigPrompter {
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

        // Assign Axes; the motor rows by motor 0..7
        wxChoice* axisConfig = nullptr;
        wxChoice* gantry = nullptr;
        wxChoice* homingOrder = nullptr;
        wxChoice* gantryHomeMode = nullptr;
        wxChoice* backlash = nullptr;
        wxChoice* treatW = nullptr;
        std::array<wxRadioButton*, 4> corners{}; // by ConfigAssignValues::Corner
        wxStaticBitmap* orientation = nullptr;
        std::array<wxChoice*, ConfigAssignValues::NumMotorRows> motorTypes{};
        std::array<wxChoice*, ConfigAssignValues::NumMotorRows> motorNames{};
        std::array<wxChoice*, ConfigAssignValues::NumMotorRows> motorSignals{};
        std::array<wxButton*, ConfigAssignValues::NumMotorRows> motorAdvanced{};

        // Axes Config, the fields by AxisField
        wxChoice* selectAxis = nullptr;
        wxChoice* velocityUnit = nullptr;
        wxButton* driveCalculator = nullptr;
        wxButton* stepCalculator = nullptr;
        std::array<NumberField, NumAxisFields> axisFields;
        std::array<wxStaticText*, NumAxisFields> axisUnits{};
        wxCheckBox* inching = nullptr;
        wxCheckBox* displayAxis = nullptr;
        wxCheckBox* handwheelAxis = nullptr;
        wxCheckBox* dirInverted = nullptr;
        wxCheckBox* slaveInverted = nullptr;
        wxCheckBox* homeExclude = nullptr;
        wxCheckBox* excludeG28 = nullptr;
        wxChoice* homeSwitch = nullptr;
        wxChoice* outputType = nullptr;

        // Input/Output
        InputListCtrl* inputs = nullptr;
        OutputListCtrl* outputs = nullptr;
        wxButton* editInput = nullptr;
        wxButton* addInput = nullptr;
        wxButton* removeInput = nullptr;
        wxButton* editOutput = nullptr;
        wxButton* addOutput = nullptr;
        wxButton* duplicateOutput = nullptr;
        wxButton* removeOutput = nullptr;

        // Jogspeed; hotkeys by ConfigJogValues::Hotkey, handwheel boxes by WheelBox
        wxListBox* speedList = nullptr;
        wxListBox* stepList = nullptr;
        wxCheckBox* includeRapid = nullptr;
        wxButton* addSpeed = nullptr;
        wxButton* deleteSpeed = nullptr;
        wxButton* addStep = nullptr;
        wxButton* deleteStep = nullptr;
        std::array<wxChoice*, ConfigJogValues::NumHotkeys> hotkeys{};
        std::array<wxComboBox*, ConfigJogValues::NumWheelBoxes> wheelBoxes{};
        wxRadioButton* positionMode = nullptr;
        wxRadioButton* velocityMode = nullptr;
        wxSlider* accSlider = nullptr;
        wxStaticText* accLabel = nullptr;
        wxSlider* filterSlider = nullptr;
        wxStaticText* filterLabel = nullptr;
        wxCheckBox* saveJogSettings = nullptr;
        wxCheckBox* pitch4Steps = nullptr;
        wxCheckBox* fovrOnStart = nullptr;
        wxCheckBox* enableAlways = nullptr;
        wxCheckBox* hideIo = nullptr;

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

        // Variables; the keep-out limits by ConfigVariableValues::Limit
        VariableListCtrl* variables = nullptr;
        myTextCtrl* variableName = nullptr;
        myTextCtrl* variableValue = nullptr;
        wxCheckBox* showAllVariables = nullptr;
        wxCheckBox* keepoutActive = nullptr;
        std::array<wxCheckBox*, ConfigVariableValues::NumLimits> keepoutBoxes{};
        std::array<NumberField, ConfigVariableValues::NumLimits> keepoutFields;
        wxRadioButton* startupOnce = nullptr;
        wxRadioButton* startupEachRelease = nullptr;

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
    // chosen and saved, and the backup advice.
    void ApplyChanges();

    // Whether Cancel would ask: something was marked changed, or a watched field edited.
    bool IsModified();
    const Controls& GetControls() const { return c_; }
    const ConfigChange& GetChange() const { return change_; }
    // The logical axis whose record "Axes Config" shows, -1 before the first.
    int GetShownAxis() const { return change_.axesPage.GetShownAxis(); }

protected:
    // For the toolkit's floor in the benchmark: the same pages and controls, neither
    // loaded nor filled.
    struct Unfilled {};
    ConfigDialog(wxWindow* parent, Unfilled);

private:
    void Build();
    void BuildGeneralPage(wxPanel* page);
    void BuildAssignAxesPage(wxPanel* page);
    void BuildAxesConfigPage(wxPanel* page);
    void BuildInputOutputPage(wxPanel* page);
    void BuildJogspeedPage(wxPanel* page);
    void BuildVariablesPage(wxPanel* page);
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
    void ShowAssignAxes();
    void ReadAssignAxes();
    void ShowAxesConfig();
    void ShowInputOutput();
    void ShowJogspeed();
    void ReadJogspeed();
    void ShowVariables();
    void ReadVariables();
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
    // The machine type chose the configurations, the motor rows, the axis inputs' names
    // and the Special page's groups.
    void RefreshAxisAssignment(bool loading);
    int SelectedMachineType() const;

    // Assign Axes
    void FillGantryChoice();
    void ShowMotorRows();
    void ReadMotorRows();
    void UpdateAxisSelector();
    void ShowOrientation();
    int MotorOf(const wxObject* sender, const std::array<wxChoice*, ConfigAssignValues::NumMotorRows>& row) const;
    void OnAxisConfigChanged(wxCommandEvent& event);
    void OnGantryChanged(wxCommandEvent& event);
    void OnMotorTypeChanged(wxCommandEvent& event);
    void OnMotorNameChanged(wxCommandEvent& event);
    void OnOrientationChanged(wxCommandEvent& event);
    void OnBacklashModeChanged(wxCommandEvent& event);
    void OnAxisAdvanced(wxCommandEvent& event);

    // Axes Config
    AxisForm ReadAxisForm() const;
    void ShowAxisForm(const AxisForm& form);
    void ShowAxisParams();
    // CheckAxisParams: a typed field marks the dialog modified, then the record takes the
    // fields.
    void TakeBackAxis();
    // The shown axis's fields as OK checks them; false (the refused field named) keeps
    // that axis and unit shown, so that no emptied field or value beyond its range is
    // taken into the record by another axis or unit being chosen.
    bool ValidateAxisFields();
    void OnSelectAxis(wxCommandEvent& event);
    void OnDriveCalculator(wxCommandEvent& event);
    void OnStepCalculator(wxCommandEvent& event);
    void OnVelocityUnitChanged(wxCommandEvent& event);
    void OnInchingChecked(wxCommandEvent& event);
    void OnHomeSwitchMode(wxCommandEvent& event);

    // Input/Output
    void RefreshInputList();
    void RefreshOutputList();
    void UpdateIoButtons();
    void OnInputSelected(wxListEvent& event);
    void OnInputDeselected(wxListEvent& event);
    void OnOutputSelected(wxListEvent& event);
    void OnOutputDeselected(wxListEvent& event);
    void OnEditInput(wxCommandEvent& event);
    void OnAddInput(wxCommandEvent& event);
    void OnRemoveInput(wxCommandEvent& event);
    void OnEditOutput(wxCommandEvent& event);
    void OnAddOutput(wxCommandEvent& event);
    void OnDuplicateOutput(wxCommandEvent& event);
    void OnRemoveOutput(wxCommandEvent& event);
    // Runs one operation of the page with an assignment dialog over this one.
    template <typename Operation>
    void WithAssignDialog(Operation operation);

    // Jogspeed
    void FillJogLists();
    void UpdateJogButtons();
    void RefreshJogChoices();
    void ShowHotkeys();
    void AddJogEntry(bool speed);
    void DeleteJogEntry(bool speed);
    void OnHotkeyChosen(int hotkey);
    void OnIncludeRapid(wxCommandEvent& event);

    // Variables
    void FillVariableList();
    int SelectedVariable() const;
    void ShowKeepoutFields();
    void ReadKeepoutFields();
    void OnVariableSelected(wxListEvent& event);
    void OnVariableDeselected(wxListEvent& event);
    void OnVariableValueChanged(wxCommandEvent& event);
    void OnVariableNameChanged(wxCommandEvent& event);
    void OnVariableFieldEnter(wxCommandEvent& event);
    void OnShowAllVariables(wxCommandEvent& event);
    void OnKeepoutActivate(wxCommandEvent& event);
    void OnKeepoutLimitChecked(wxCommandEvent& event);

    // ConfigPrompter: message boxes over the dialog.
    bool Ask(const std::string& caption, const std::string& text) override;
    void Tell(const std::string& caption, const std::string& text) override;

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
    // The motor rows' Name choices and "Select Axis".
    std::array<AxisChoice, ConfigAssignValues::NumMotorRows> motorNameChoices_;
    AxisChoice axisSelector_;
    // The selection of a list is set by the program: its events change nothing.
    bool syncingLists_ = false;
    int selectedVariableRow_ = -1;
    // The text fields whose typed edits mark the dialog modified.
    std::vector<wxTextCtrl*> watched_;
    // The watch folder's chooser, made at its first use.
    wxDirDialog* dirChooser_ = nullptr;
};
