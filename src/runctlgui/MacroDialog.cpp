/*
 * Lists the macros with their descriptions, opens the selected one in the G-code editor and lets
 * the operator change the macro and icon folders. The list handlers keep the selected index in the
 * list control and switch the edit button with it; EditMacro starts from that index. A macro is
 * written to disk as soon as its editor is saved, while the two folders are stored only by
 * ApplyChange. Cancelling this dialog therefore does not take back a saved macro.
 */
#include "runctlgui/MacroDialog.h"

#include "core/FillText.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "coregui/myTextCtrl.h"
#include "runctl/MacroTable.h"
#include "runctlgui/GCodeEditor.h"
#include "runctlgui/RichTextDisplay.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/validate.h>


namespace {

constexpr int NameColumnWidth = 75;
constexpr int DescriptionColumnWidth = 250;
constexpr int BrowseButtonMinWidth = 50;

// A folder field whose folder must lie inside the parameter folder: OK is refused, with the
// reason, while it names one outside (an empty field stands for the default folder).
class InsideParameterFolder : public wxValidator {
public:
    explicit InsideParameterFolder(const wxString& what) : what_(what) {}
    // SetValidator keeps a clone and not the object passed in, so the copy must carry the field's
    // name for the message.
    wxObject* Clone() const override { return new InsideParameterFolder(what_); }
    // Nothing is transferred, but both transfer methods must return true: the base class versions
    // return false, which wx takes as a failure.
    bool TransferToWindow() override { return true; }
    bool TransferFromWindow() override { return true; }
    bool Validate(wxWindow*) override
    {
        const auto* field = wxDynamicCast(GetWindow(), wxTextCtrl);
        if (!field) return true;
        const std::string value = field->GetValue().utf8_string();
        // An empty result from FolderInsideParameterFolder means the folder lies outside. The
        // typed text is resolved first, so relative entries are judged by the folder they stand
        // for.
        if (value.empty() || !FolderInsideParameterFolder(ResolveConfigPath(value)).empty()) return true;
        ShowOperatorMessage({what_.utf8_string(),
                             FillText(Translate("The folder %s is not inside the parameter folder %s.\nMacros and "
                                                "icons are read only from a folder inside it."),
                                      {value, GetParameterDir()})});
        return false;
    }

private:
    wxString what_;
};

} // namespace

MacroListCtrl::MacroListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style, validator, name)
{
    Fill();
}

// ClearAll removes the columns as well as the rows, so both are made again. Row i always holds
// macro i; EditMacro uses the row index as the macro index, so the list must not be sorted or
// filtered.
void MacroListCtrl::Fill()
{
    ClearAll();
    AppendColumn(_("Name"), wxLIST_FORMAT_LEFT, NameColumnWidth);
    AppendColumn(_("Description"), wxLIST_FORMAT_LEFT, DescriptionColumnWidth);
    for (int i = 0; i < MacroTable::Count; ++i) {
        const long row = InsertItem(i, wxString::FromUTF8(GetMacroFileName(i)));
        SetItem(row, 1, wxString::FromUTF8(GetMacroDescription(i)));
    }
}

// Returns false and leaves the name untouched when nothing is selected (-1) or the index is past
// the last row.
bool MacroListCtrl::GetSelectedName(std::string& name) const
{
    if (selected_ < 0 || selected_ >= GetItemCount()) return false;
    name = GetItemText(selected_).utf8_string();
    return true;
}

MacroDialog::MacroDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : DialogBase(parent, _("Macros"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, id)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    list_ = new MacroListCtrl(this, wxID_ANY);
    list_->SetMinSize(ConvertDialogToPixels(wxSize(150, 120)));
    top->Add(list_, 1, wxALL | wxEXPAND, 5);
    edit_ = new wxButton(this, wxID_ANY, _("Edit Macro"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                         "ID_BUTTON1");
    // Stays disabled until a row is selected, as EditMacro has nothing to open without one.
    edit_->Disable();
    top->Add(edit_, 0, wxALL | wxALIGN_TOP, 5);
    sizer->Add(top, 1, wxEXPAND);

    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    grid->AddGrowableCol(1);
    // Adds one line of three cells, matching the grid's three columns, and returns the field and
    // its browse button so that they can be kept and bound below.
    const auto row = [&](const wxString& label, const std::string& stored, const char* fieldName,
                         const char* buttonName) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        auto* field = new myTextCtrl(this, wxID_ANY, wxString::FromUTF8(stored), wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, fieldName);
        grid->Add(field, 1, wxALL | wxEXPAND | wxALIGN_CENTER_VERTICAL, 5);
        auto* browse = new wxButton(this, wxID_ANY, "> ...", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                    buttonName);
        browse->SetMinSize(wxSize(BrowseButtonMinWidth, -1));
        grid->Add(browse, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        return std::make_pair(field, browse);
    };
    const auto [macroField, macroBrowse] = row(_("Macro path"), GetStoredMacroDir(), "ID_TEXTCTRL1", "ID_BUTTON2");
    const auto [iconField, iconBrowse] = row(_("Icon path"), GetStoredIconDir(), "ID_TEXTCTRL2", "ID_BUTTON3");
    macroPath_ = macroField;
    iconPath_ = iconField;
    macroPath_->SetValidator(InsideParameterFolder(_("Macro path")));
    iconPath_->SetValidator(InsideParameterFolder(_("Icon path")));
    sizer->Add(grid, 0, wxEXPAND);

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    sizer->Add(buttons, 0, wxALL | wxEXPAND, 5);

    list_->Bind(wxEVT_LIST_ITEM_SELECTED, &MacroDialog::OnItemSelected, this);
    list_->Bind(wxEVT_LIST_ITEM_DESELECTED, &MacroDialog::OnItemDeselected, this);
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, &MacroDialog::OnItemActivated, this);
    edit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditMacro(); });
    // The field is read from the member when the button is clicked, so macroPath_ and iconPath_
    // must be set by then.
    macroBrowse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(macroPath_, _("Select macro directory")); });
    iconBrowse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(iconPath_, _("Select macro icon directory")); });

    FinishLayout(sizer);
    // An explicit size or position is applied after the layout, so it wins over what the layout
    // chose.
    if (size != wxDefaultSize) SetSize(size);
    if (pos != wxDefaultPosition) Move(pos);
}

void MacroDialog::OnItemSelected(wxListEvent& event)
{
    list_->SetSelectedIndex(static_cast<int>(event.GetIndex()));
    edit_->Enable();
}

void MacroDialog::OnItemDeselected(wxListEvent&)
{
    // With -1 stored, GetSelectedName fails and EditMacro returns at once, even if it is reached
    // without the button.
    list_->SetSelectedIndex(-1);
    edit_->Disable();
}

void MacroDialog::OnItemActivated(wxListEvent& event)
{
    // A double click selects its row first.
    list_->SetSelectedIndex(static_cast<int>(event.GetIndex()));
    edit_->Enable();
    EditMacro();
}

// Edits the selected macro's file until it is saved or the operator cancels. Index and path are
// fixed before the loop, so every new attempt writes to the same file.
void MacroDialog::EditMacro()
{
    std::string name;
    if (!list_->GetSelectedName(name)) return;
    const int index = list_->GetSelectedIndex();
    // The folder of the field as it stands, not the stored one.
    const std::string folder = ResolveConfigPath(macroPath_->GetValue().utf8_string());
    const std::string path = MacroFilePath(folder, name + ".txt");
    // The program's G-code editor, with syntax colouring, at the macro editor's own place.
    GCodeEditor editor(this, true, wxID_ANY, MacroWindowSizeId);
    editor.GetView()->LoadFile(path, false);
    // The same editor object is shown again after a failed write, which is what keeps the typed
    // text. Cancel ends the loop with the list and the reload flag unchanged.
    while (editor.ShowModal() == wxID_OK) {
        std::string error;
        if (WriteMacroFile(path, editor.GetView()->GetText().utf8_string(), &error)) {
            // The name cannot change in the editor, so only the description column is written
            // again.
            list_->SetItem(index, 1, wxString::FromUTF8(GetMacroDescription(index)));
            reloadRequested_ = true;
            return;
        }
        // Nothing was saved: the row and the loaded program stay as they are, and the
        // editor comes back with the text, which is not lost.
        ShowOperatorMessage({Translate("Macros"),
                             FillText(Translate("Could not create Macro_File: %s"), {path}) + "\n" + error});
    }
}

// Shows the folder of the given field and puts the choice back in the form relative to the
// configuration. A folder outside the parameter folder is accepted here and refused by the field's
// validator.
void MacroDialog::Browse(myTextCtrl* field, const wxString& message)
{
    // One chooser is made at first use and serves both fields, so its path and message must be set
    // before every run. As a child of this dialog it is destroyed with it.
    if (!chooser_)
        chooser_ = new wxDirDialog(this, _("Select directory"), wxString(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    chooser_->SetPath(wxString::FromUTF8(ResolveConfigPath(field->GetValue().utf8_string())));
    chooser_->SetMessage(message);
    if (chooser_->ShowModal() == wxID_OK)
        field->ChangeValue(wxString::FromUTF8(MakeConfigRelativePath(chooser_->GetPath().utf8_string())));
}

// The two folders are set before Save so that the saved configuration holds the new ones. They are
// not checked here; that is left to the validators of the fields.
void MacroDialog::ApplyChange()
{
    SetMacroDir(macroPath_->GetValue().utf8_string());
    SetIconDir(iconPath_->GetValue().utf8_string());
    TheGeneralConfig.Save(ParameterTableFile, true);
    WriteOrTell(ParameterTableFile);
}
