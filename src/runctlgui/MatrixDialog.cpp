/*
 * Lays out nine number fields for a 3 x 3 matrix and carries values between their texts and a
 * Matrix3D. The constructor files each field in fields_ under its entry number, and the other
 * methods reach the fields by that number alone. ShowMatrix writes the texts; ReadFields collects
 * them for ReadMatrixEntries. Validate and ReadMatrix both go through ReadFields, so the check
 * before the dialog ends and the caller's read afterwards judge the texts by the same rule.
 */
#include "runctlgui/MatrixDialog.h"

#include "coregui/FloatValidator.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int Border = 5;
constexpr int ResetMinWidthDialogUnits = 30;
// Window names of the fields of entries 0..8, as the grid places them.
const char* const FieldNames[NumMatrixEntries] = {"ID_TEXTCTRL1", "ID_TEXTCTRL2", "ID_TEXTCTRL3",
                                                  "ID_TEXTCTRL6", "ID_TEXTCTRL5", "ID_TEXTCTRL9",
                                                  "ID_TEXTCTRL8", "ID_TEXTCTRL7", "ID_TEXTCTRL4"};

} // namespace

MatrixDialog::MatrixDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("Axis Compensation Matrix"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, id)
{
    // The grid fills row by row in the order of the Add calls: three rows of a caption and three
    // fields, then Reset and the three column captions.
    auto* grid = new wxFlexGridSizer(4, 4, 0, 0);
    const auto caption = [this](const wxString& text, const char* name) {
        return new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL, name);
    };
    const char* rowNames[3] = {"ID_STATICTEXT1", "ID_STATICTEXT2", "ID_STATICTEXT3"};
    const wxString rowTexts[3] = {_("X ->"), _("Y ->"), _("Z ->")};
    for (int row = 0; row < 3; ++row) {
        grid->Add(caption(rowTexts[row], rowNames[row]), 1, wxALL | wxALIGN_CENTER, Border);
        for (int column = 0; column < 3; ++column) {
            // Entries count along the rows: row 1, column 2 gives 3 * 1 + 2 = 5, the field
            // captioned "Y -> Z".
            const int ix = 3 * row + column;
            auto* field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                                         wxDefaultValidator, FieldNames[ix]);
            const MatrixEntryRange range = GetMatrixEntryRange(ix);
            SetFloatValidator(field, range.minimum, range.maximum);
            // Named by its row and column ("X -> Y"): the column's caption stands below the grid.
            SetFieldCaption(field, wxString::Format("%s %c", rowTexts[row], "XYZ"[column]));
            fields_[static_cast<std::size_t>(ix)] = field;
            grid->Add(field, 1, wxALL | wxEXPAND, Border);
        }
    }
    auto* reset = new wxButton(this, wxID_ANY, _("Reset"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "ID_BUTTON1");
    // Dialog units follow the dialog's font; -1 leaves the height to the button.
    reset->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(ResetMinWidthDialogUnits, -1)).x, -1));
    reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowMatrix(Matrix3D()); });
    grid->Add(reset, 1, wxALL | wxALIGN_CENTER, Border);
    grid->Add(caption(_("-> X"), "ID_STATICTEXT6"), 1, wxALL | wxALIGN_CENTER, Border);
    grid->Add(caption(_("-> Y"), "ID_STATICTEXT5"), 1, wxALL | wxALIGN_CENTER, Border);
    grid->Add(caption(_("-> Z"), "ID_STATICTEXT4"), 1, wxALL | wxALIGN_CENTER, Border);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 1, wxALL | wxEXPAND, Border);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    column->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);
    FinishLayout(column);
    // Puts a value in every field even if the caller opens the dialog without calling ShowMatrix.
    ShowMatrix(Matrix3D());
}

void MatrixDialog::ShowMatrix(const Matrix3D& matrix)
{
    for (int ix = 0; ix < NumMatrixEntries; ++ix)
        fields_[static_cast<std::size_t>(ix)]->ChangeValue(wxString::FromUTF8(FormatMatrixEntry(matrix.GetEntry(ix))));
}

// When this returns false, badEntry must be an entry number from 0 to 8, because Validate indexes
// fields_ with it.
bool MatrixDialog::ReadFields(Matrix3D& matrix, int& badEntry) const
{
    std::array<std::string, NumMatrixEntries> texts;
    for (int ix = 0; ix < NumMatrixEntries; ++ix)
        texts[static_cast<std::size_t>(ix)] = fields_[static_cast<std::size_t>(ix)]->GetValue().utf8_string();
    return ReadMatrixEntries(texts, matrix, badEntry);
}

// If a text cannot be read, the result is a default Matrix3D, not a partly filled one. The caller
// cannot tell that from a matrix entered that way, so it should read only after OK.
Matrix3D MatrixDialog::ReadMatrix() const
{
    Matrix3D matrix;
    int badEntry = -1;
    if (!ReadFields(matrix, badEntry)) return Matrix3D();
    return matrix;
}

bool MatrixDialog::Validate()
{
    if (!DialogBase::Validate()) return false;
    Matrix3D matrix;
    int badEntry = -1;
    if (ReadFields(matrix, badEntry)) return true;
    wxTextCtrl* field = fields_[static_cast<std::size_t>(badEntry)];
    wxMessageBox(wxString::Format(_("\"%s\" is no number. Please enter a number in every field."), field->GetValue()),
                 _("Axis Compensation Matrix"), wxOK | wxCENTRE, this);
    // The focus is set after the message box has closed, as the box takes the focus while open.
    // Selecting the text lets the next key replace it.
    field->SetFocus();
    field->SelectAll();
    return false;
}
