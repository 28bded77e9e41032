#pragma once

// The "Input/Output" page of the machine configuration: the rows of the input and the
// output list, the selection and which buttons it enables, and the operations Add, Edit,
// Duplicate and Remove on the live signal mapping. One assignment at a time is edited
// through a SignalEditor (the I/O assignment dialog); a refusal of the mapping is told and
// the editor shows the entered values again, until the operator corrects or cancels. A
// cancelled edit puts the previous assignment back (pin, invert flag, range and the
// output's safety level); a cancelled add changes nothing.
//
// The selection is kept as signal number (and, for an output, its pin), and every
// operation looks the signal up again by its number: an edit may replace the signal's
// record (a user signal is deleted with its pin and made again) and moves an output's
// edited pin behind the others. The emergency-stop input (1) is never removed here, and
// is edited only when the primary module is a Selmarin module.
//
// The mapping is changed at once, and every signal changed is noted with it, so that a
// save without the module connected writes the changes too; the change object writes it
// at Save and puts it back at Cancel. GUI thread only.

#include "io/IoPin.h"

#include <string>
#include <vector>

class AxisAssignment;
class IoMapping;
class IoModule;
class Modbus;

// The assignment dialog as the page uses it (IoAssignDialog): Edit... returns true after
// OK with the values entered (the range through GetScaling when IsAnalog), false when the
// operator cancelled. Refuse shows a refusal with an OK button.
class SignalEditor {
public:
    virtual bool EditInput(bool isNew, int& number, IoPin& pin, std::string& name, bool& invert) = 0;
    virtual bool EditOutput(bool isNew, int& number, IoPin& pin, std::string& name, int safetyLevel) = 0;
    virtual void SetScaling(bool analog, double minVal, double maxVal, int minReg, int maxReg) = 0;
    virtual void GetScaling(double& minVal, double& maxVal, int& minReg, int& maxReg) const = 0;
    virtual bool IsAnalog() const = 0;
    virtual void Refuse(const std::string& caption, const std::string& text) = 0;

protected:
    ~SignalEditor() = default;
};

// One row of a list, with the texts of its columns.
struct SignalRow {
    int number = 0;
    int slot = 0;           // outputs: the pin slot the row stands for
    std::string signal;     // "I4", "O12"
    std::string pin;
    std::string polarity;   // inputs: "+" or "-"
    std::string description;
    std::string module;     // "#2", "MB: 01", or empty
};

class ConfigSignalPage {
public:
    // Column headers and their widths in dialog units; "Module" is shown only with more
    // than one module or a Modbus device.
    struct Column {
        const char* caption;
        int widthDu;
    };
    static constexpr Column InputColumns[] = {
        {"Signal", 28}, {"Pin", 56}, {"Pol.", 20}, {"Description", 133}, {"Module", 33}};
    static constexpr Column OutputColumns[] = {{"Signal", 28}, {"Pin", 57}, {"Description", 133}, {"Module", 33}};

    explicit ConfigSignalPage(IoMapping& mapping, const Modbus& modbus);

    // The assignment the axis inputs are named by (null: the machine's).
    void SetAssignment(const AxisAssignment* axes) { axes_ = axes; }

    // The lists rebuilt from the mapping; the remembered selections stay.
    void RefreshInputs();
    void RefreshOutputs();
    const std::vector<SignalRow>& GetInputRows() const { return inputs_; }
    const std::vector<SignalRow>& GetOutputRows() const { return outputs_; }
    bool HasModuleColumn() const { return moduleColumn_; }

    // A row chosen (-1: none). The row of the remembered selection, -1 for none.
    void SelectInput(int row);
    void SelectOutput(int row);
    int GetSelectedInputRow() const;
    int GetSelectedOutputRow() const;
    // The buttons the selection enables.
    bool CanEditInput() const;
    bool CanRemoveInput() const;
    bool CanEditOutput() const;
    bool CanDuplicateOutput() const;

    // The operations; each returns whether the dialog counts as modified (an editor was
    // shown or the mapping changed). The lists are rebuilt where the mapping changed.
    bool AddInput(SignalEditor& editor);
    bool EditInput(SignalEditor& editor);
    bool RemoveInput();
    bool AddOutput(SignalEditor& editor);
    bool DuplicateOutput(SignalEditor& editor);
    bool EditOutput(SignalEditor& editor);
    bool RemoveOutput();

private:
    bool AddOutputNumbered(SignalEditor& editor, int number);
    // The mapping's answer to an assignment of the editor's values.
    bool AssignInput(SignalEditor& editor, int number, const IoPin& pin, bool invert, const std::string& name);
    bool AssignOutput(SignalEditor& editor, int number, const IoPin& pin, const std::string& name);
    std::string ModuleText(const IoPin& pin, const IoModule* module) const;

    IoMapping& mapping_;
    const Modbus& modbus_;
    const AxisAssignment* axes_ = nullptr;
    std::vector<SignalRow> inputs_;
    std::vector<SignalRow> outputs_;
    bool moduleColumn_ = false;
    // The selection: an input's number; an output's number and pin (-1 / unassigned:
    // none).
    int selectedInput_ = -1;
    int selectedOutput_ = -1;
    IoPin selectedPin_;
};
