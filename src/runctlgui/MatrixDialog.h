#pragma once

// "Axis Compensation Matrix": shows, edits and resets the nine entries of the 3 x 3 matrix
// that the machine frame applies to X, Y and Z. Only matrices near the identity are
// allowed (AxisMatrix): each field keeps its entry's range while typed and is clamped when
// it loses the focus; "Save" reads every field again, clamps it and refuses the dialog's
// end with a message when a field is no number. "Reset" shows the identity; nothing is
// stored until the caller takes the matrix (ReadMatrix) after OK.
//
// The main window's "Axis Scale" command creates it, shows the stored matrix, and stores
// what it reads after "Save". GUI thread only.

#include "core/Coordinates.h"
#include "coregui/DialogBase.h"
#include "runctl/AxisMatrix.h"

#include <array>

class wxTextCtrl;

class MatrixDialog : public DialogBase {
public:
    MatrixDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    // Each entry into its field, up to 9 decimals, at least one.
    void ShowMatrix(const Matrix3D& matrix);
    // The fields as a matrix, each clamped into its range; valid after the dialog ended
    // with OK (which only ends when every field is a number).
    Matrix3D ReadMatrix() const;
    // Every field is a number; otherwise the operator is told and the field focused.
    bool Validate() override;

    wxTextCtrl* GetField(int ix) const { return fields_[static_cast<std::size_t>(ix)]; }

private:
    bool ReadFields(Matrix3D& matrix, int& badEntry) const;

    std::array<wxTextCtrl*, NumMatrixEntries> fields_{};
};
