#pragma once

// The work offsets dialog ("Workpiece Offsets"): the six stored work offsets G54..G59 with
// a short comment each and the park position, one entry at a time in nine axis fields,
// and the choice of the work offset in use ("Use", marked " *" in the list). The fields
// show lengths in the display unit (inch when the inch display is on) and take numbers
// within +-1000000 mm, the park position within the soft limits. Every edit lives in an
// OffsetTable until "Save" (OK), which brings every field into its range, the focused one
// included, and applies the table to the real machine's view; Cancel drops it.
//
// The main window's offsets command makes it while the machine is idle, runs it modally
// and, after "Save", reloads the active view's offset and rebuilds the preview. GUI
// thread only.

#include "core/FieldUnit.h"
#include "coregui/DialogBase.h"
#include "coregui/NumberField.h"
#include "runctl/OffsetTable.h"

#include <array>

class wxButton;
class wxCommandEvent;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class OffsetDialog : public DialogBase {
public:
    // The range of a work offset's coordinates (millimetres or degrees).
    static constexpr double OffsetLimit = 1000000.0;

    explicit OffsetDialog(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~OffsetDialog() override;

    // Stores the table (after "Save"; ShowModal calls it).
    void Apply();

    // For the window's tests.
    const OffsetTable& GetTable() const { return table_; }
    int GetSelectedEntry() const { return selected_; }
    wxListBox* GetEntryList() const { return list_; }
    wxButton* GetUseButton() const { return use_; }
    wxButton* GetCurrentPositionButton() const { return currentPosition_; }
    wxButton* GetCurrentOffsetButton() const { return currentOffset_; }
    wxTextCtrl* GetValueField(int axis) const;
    wxStaticText* GetUnitLabel(int axis) const;
    wxTextCtrl* GetCommentField() const { return comment_; }

private:
    struct AxisRow {
        wxStaticText* label = nullptr;
        wxTextCtrl* field = nullptr;
        wxStaticText* unit = nullptr;
        NumberField number;
        // The text last written by ShowEntry: an untouched field keeps its exact value.
        wxString shown;
    };

    void SetupAxisRow(int n);
    void ShowEntry();
    void ReadEntry();
    void MarkActiveOffset(int entry);
    void OnSelectEntry(wxCommandEvent& event);
    void OnUse(wxCommandEvent& event);
    void OnCurrentPosition(wxCommandEvent& event);
    void OnCurrentOffset(wxCommandEvent& event);

    void ReadValues() override;
    void ApplyChange() override;

    wxListBox* list_ = nullptr;
    wxButton* use_ = nullptr;
    wxButton* currentPosition_ = nullptr;
    wxButton* currentOffset_ = nullptr;
    std::array<AxisRow, NumAxes> rows_{};
    wxTextCtrl* comment_ = nullptr;
    OffsetTable table_;
    int selected_ = -1;
};
