#pragma once

// "Tool Data" ("Material properties" on plasma and water-jet cutters): the editor of one
// tool record. It works on its own copy of the record: the tool list creates it on the
// record to edit, shows it modally and, after OK, takes the edited record (GetTool) and
// stores it in the table itself; Cancel leaves the caller's record as it was.
//
// The form: the tool type (a list of the twenty types with their pictures), the name with
// "automatic", number and place; the ten values of the record with the captions and units
// of the machine's tool kind (row 7 is the material's text on the cutters); the colour of
// the tool's path (a button in that colour that opens the colour picker); offsets, the
// alternate Z axis, the spindle and the orientation; the cutting data of the CAM import.
//
// "automatic" names the tool by its description (ToolDescription.h) and renames it at
// every change of the type and of the values the description shows; typing a name
// unticks it. It starts ticked when the name is empty or equals the description.
//
// Number fields keep what is typed (a comma is the decimal point; NumberValidator.h). A
// number beyond its field's range, typed or of the record, is named on OK, which is refused
// until it is mended: nothing is cut to another number, and opening a record and
// confirming it never changes a value. Length 1 is signed: a tool's
// length is its difference to the reference tool. A choice that has no entry for the
// stored number (a spindle other than the primary one, a damaged axis or orientation)
// shows no entry and keeps the stored number unless the operator picks one.
//
// GUI thread only.

#include "coregui/DialogBase.h"
#include "coregui/NumberField.h"
#include "machine/ToolRecord.h"

#include <array>

class ToolTypeList;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class ToolDialog : public DialogBase {
public:
    static constexpr int NumOffsets = 3;
    static constexpr int NumCuttingValues = 7;

    ToolDialog(wxWindow* parent, const ToolRecord& tool);
    ~ToolDialog() override;

    // The edited record (after OK): the fields into the working record, then all of it
    // into `tool`.
    void GetTool(ToolRecord& tool);

    // The record's description with the form's current type and values.
    std::string GetDescription() const;
    int GetToolKind() const { return toolKind_; }

    // For the tests.
    ToolTypeList* GetTypeList() const { return typeList_; }
    wxTextCtrl* GetNameField() const { return name_; }
    wxCheckBox* GetAutomaticBox() const { return automatic_; }
    wxTextCtrl* GetNumberField() const { return number_; }
    wxTextCtrl* GetPlaceField() const { return place_; }
    wxTextCtrl* GetValueField(int row) const { return values_[static_cast<size_t>(row)]; }
    wxButton* GetColourButton() const { return colourButton_; }
    wxChoice* GetSpindleChoice() const { return spindle_; }
    wxChoice* GetOrientationChoice() const { return orientation_; }
    wxTextCtrl* GetCuttingField(int index) const { return cutting_[static_cast<size_t>(index)]; }

private:
    void BuildForm();
    void LoadRecord();
    void ReadControls();
    void ReadValues() override;
    void UpdateAutoName();
    void PaintColourButton();
    void OnValueChanged(int row);
    void OnPathColourClicked();

    ToolRecord tool_;
    int toolKind_ = 0;
    ToolTypeList* typeList_ = nullptr;
    wxTextCtrl* name_ = nullptr;
    wxCheckBox* automatic_ = nullptr;
    wxTextCtrl* number_ = nullptr;
    wxTextCtrl* place_ = nullptr;
    std::array<wxTextCtrl*, 10> values_{};
    std::array<NumberField, 10> valueNumbers_{};
    wxButton* colourButton_ = nullptr;
    std::array<wxTextCtrl*, NumOffsets> offsets_{};
    std::array<NumberField, NumOffsets> offsetNumbers_{};
    wxChoice* altZaxis_ = nullptr;
    wxChoice* spindle_ = nullptr;
    wxChoice* orientation_ = nullptr;
    std::array<wxTextCtrl*, NumCuttingValues> cutting_{};
    std::array<NumberField, NumCuttingValues> cuttingNumbers_{};
};
