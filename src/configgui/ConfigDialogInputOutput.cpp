// The "Input/Output" page of the configuration dialog.

#include "configgui/ConfigDialog.h"

#include "configgui/ConfigDialogParts.h"
#include "configgui/SignalListCtrl.h"
#include "dialogsgui/IoAssignDialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>

using namespace config_parts;

namespace {

// The I/O assignment dialog as the page's editor, made for one operation; refusals come as
// message boxes over the configuration dialog.
class IoAssignEditor final : public SignalEditor {
public:
    // The window given here serves twice: it becomes the parent of the assignment dialog, and it
    // is kept so that Refuse can place its message boxes over it.
    explicit IoAssignEditor(wxWindow* parent) : dialog_(parent), parent_(parent) {}

    bool EditInput(bool isNew, int& number, IoPin& pin, std::string& name, bool& invert) override
    {
        return dialog_.EditInput(isNew, number, pin, name, invert);
    }
    bool EditOutput(bool isNew, int& number, IoPin& pin, std::string& name, int safetyLevel) override
    {
        return dialog_.EditOutput(isNew, number, pin, name, safetyLevel);
    }
    void SetScaling(bool analog, double minVal, double maxVal, int minReg, int maxReg) override
    {
        dialog_.SetScaling(analog, minVal, maxVal, minReg, maxReg);
    }
    void GetScaling(double& minVal, double& maxVal, int& minReg, int& maxReg) const override
    {
        dialog_.GetScaling(minVal, maxVal, minReg, maxReg);
    }
    bool IsAnalog() const override { return dialog_.IsAnalog(); }
    // The message box is modal, so the running operation goes on only after the user has closed
    // it. The text arrives as UTF-8-style std::string and is converted for wxWidgets here, which
    // keeps wxString out of the SignalEditor interface.
    void Refuse(const std::string& caption, const std::string& text) override
    {
        wxMessageBox(ToWxString(text), ToWxString(caption), wxOK, parent_);
    }

private:
    // Held by value, so the dialog lives exactly as long as the editor. What SetScaling hands over
    // and what GetScaling and IsAnalog report therefore concern the same dialog throughout one
    // operation.
    IoAssignDialog dialog_;
    // Not owned. The window must outlive the editor, which holds because WithAssignDialog passes
    // the configuration dialog itself and destroys the editor before it returns.
    wxWindow* parent_;
};

} // namespace

// Fills a two-column grid row by row: captions, lists, buttons. The order of the Add calls alone
// decides which cell a control lands in, so a control added in between would shift the ones after
// it. The events are bound last, when the controls they need exist.
void ConfigDialog::BuildInputOutputPage(wxPanel* page)
{
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->AddGrowableCol(0);
    grid->AddGrowableCol(1);
    // Rows count from 0, so row 1 is the one with the lists. It takes the spare height, while
    // captions and buttons keep theirs.
    grid->AddGrowableRow(1);
    grid->Add(Label(page, "Inputs"), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);
    grid->Add(Label(page, "Outputs"), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);
    // Both lists are made on change_.signals, the same object in which the handlers below select,
    // edit and remove.
    c_.inputs = new InputListCtrl(page, change_.signals);
    c_.outputs = new OutputListCtrl(page, change_.signals);
    grid->Add(c_.inputs, 1, wxALL | wxEXPAND, Border);
    grid->Add(c_.outputs, 1, wxALL | wxEXPAND, Border);

    // Stores the new button in the given member of c_ and also returns it, so that the loops below
    // can create and lay out in one go. Buttons that need a selected row start disabled; the two
    // Add buttons start enabled, and UpdateIoButtons leaves them alone.
    const auto button = [&](wxButton*& target, const char* label, bool enabled) {
        target = new wxButton(page, wxID_ANY, Tr(label));
        target->Enable(enabled);
        return target;
    };
    auto* inputButtons = new wxBoxSizer(wxHORIZONTAL);
    inputButtons->AddStretchSpacer(1);
    // The buttons weigh 2 each and the two spacers 1 each, 8 shares in all, so a button gets 2/8
    // of the width. That is the quarter each of the four output buttons gets, and the buttons
    // match when the columns are equally wide.
    for (wxButton* b : {button(c_.editInput, "Edit", false), button(c_.addInput, "Add", true),
                        button(c_.removeInput, "Remove", false)})
        inputButtons->Add(b, 2, wxALL, Border);
    inputButtons->AddStretchSpacer(1);
    grid->Add(inputButtons, 0, wxALL | wxEXPAND, Border);
    auto* outputButtons = new wxBoxSizer(wxHORIZONTAL);
    for (wxButton* b : {button(c_.editOutput, "Edit", false), button(c_.addOutput, "Add", true),
                        button(c_.duplicateOutput, "Duplicate", false), button(c_.removeOutput, "Remove", false)})
        outputButtons->Add(b, 1, wxALL, Border);
    grid->Add(outputButtons, 0, wxALL | wxEXPAND, Border);
    page->SetSizer(grid);

    c_.inputs->Bind(wxEVT_LIST_ITEM_SELECTED, &ConfigDialog::OnInputSelected, this);
    c_.inputs->Bind(wxEVT_LIST_ITEM_DESELECTED, &ConfigDialog::OnInputDeselected, this);
    c_.outputs->Bind(wxEVT_LIST_ITEM_SELECTED, &ConfigDialog::OnOutputSelected, this);
    c_.outputs->Bind(wxEVT_LIST_ITEM_DESELECTED, &ConfigDialog::OnOutputDeselected, this);
    // No context menu: a right click clears the output list's selection.
    c_.outputs->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &ConfigDialog::OnOutputDeselected, this);
    // A double click edits the row.
    c_.inputs->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        // OnEditInput ignores its event, so an empty one is enough to take the same path as the
        // Edit button.
        wxCommandEvent edit;
        OnEditInput(edit);
    });
    c_.outputs->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        wxCommandEvent edit;
        OnEditOutput(edit);
    });
    c_.editInput->Bind(wxEVT_BUTTON, &ConfigDialog::OnEditInput, this);
    c_.addInput->Bind(wxEVT_BUTTON, &ConfigDialog::OnAddInput, this);
    c_.removeInput->Bind(wxEVT_BUTTON, &ConfigDialog::OnRemoveInput, this);
    c_.editOutput->Bind(wxEVT_BUTTON, &ConfigDialog::OnEditOutput, this);
    c_.addOutput->Bind(wxEVT_BUTTON, &ConfigDialog::OnAddOutput, this);
    c_.duplicateOutput->Bind(wxEVT_BUTTON, &ConfigDialog::OnDuplicateOutput, this);
    c_.removeOutput->Bind(wxEVT_BUTTON, &ConfigDialog::OnRemoveOutput, this);
}

void ConfigDialog::ShowInputOutput()
{
    RefreshInputList();
    RefreshOutputList();
}

namespace {

// Shows the row selected in the list (none for -1), the others not.
void SelectRow(wxListCtrl* list, int row)
{
    // The search starts before the first row (-1) and goes on from the row just found, so clearing
    // that row does not disturb it. The wanted row is skipped, which spares it a needless deselect
    // and select.
    for (long selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); selected >= 0;
         selected = list->GetNextItem(selected, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (selected != row) list->SetItemState(selected, 0, wxLIST_STATE_SELECTED);
    // Changing the item state raises the same list events as a click, so callers set syncingLists_
    // around this function.
    if (row >= 0) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

} // namespace

// Brings the model up to date first, then the list, then the buttons. The selected row is asked
// for only after RefreshInputs, so that it belongs to the refreshed rows.
void ConfigDialog::RefreshInputList()
{
    change_.signals.RefreshInputs();
    const int row = change_.signals.GetSelectedInputRow();
    // Rebuilding and selecting by code would otherwise reach OnInputSelected and
    // OnInputDeselected. A deselect event would then set the model's selection to -1, and the row
    // about to be shown would be lost.
    syncingLists_ = true;
    c_.inputs->Rebuild(change_.signals.HasModuleColumn(), row);
    SelectRow(c_.inputs, row);
    syncingLists_ = false;
    UpdateIoButtons();
}

// The counterpart of RefreshInputList, with the same order of steps. Both share the one
// syncingLists_ flag, which works because they run one after the other and neither calls the
// other.
void ConfigDialog::RefreshOutputList()
{
    change_.signals.RefreshOutputs();
    const int row = change_.signals.GetSelectedOutputRow();
    syncingLists_ = true;
    c_.outputs->Rebuild(change_.signals.HasModuleColumn(), row);
    SelectRow(c_.outputs, row);
    syncingLists_ = false;
    UpdateIoButtons();
}

// Must run after every change of selection or rows, as the answers come from the model's current
// state. Removing an output follows the same condition as editing it, while inputs have a separate
// condition for each.
void ConfigDialog::UpdateIoButtons()
{
    const ConfigSignalPage& page = change_.signals;
    c_.editInput->Enable(page.CanEditInput());
    c_.removeInput->Enable(page.CanRemoveInput());
    c_.editOutput->Enable(page.CanEditOutput());
    c_.removeOutput->Enable(page.CanEditOutput());
    c_.duplicateOutput->Enable(page.CanDuplicateOutput());
}

void ConfigDialog::OnInputSelected(wxListEvent& event)
{
    if (syncingLists_) return;
    change_.signals.SelectInput(static_cast<int>(event.GetIndex()));
    UpdateIoButtons();
}

void ConfigDialog::OnInputDeselected(wxListEvent&)
{
    if (syncingLists_) return;
    change_.signals.SelectInput(-1);
    UpdateIoButtons();
}

void ConfigDialog::OnOutputSelected(wxListEvent& event)
{
    if (syncingLists_) return;
    change_.signals.SelectOutput(static_cast<int>(event.GetIndex()));
    UpdateIoButtons();
}

// Also reached by a right click, when the row may still be selected in the control. It therefore
// clears the list itself before it tells the model, and the flag keeps the deselect events this
// causes from entering here again.
void ConfigDialog::OnOutputDeselected(wxListEvent&)
{
    if (syncingLists_) return;
    syncingLists_ = true;
    SelectRow(c_.outputs, -1);
    syncingLists_ = false;
    change_.signals.SelectOutput(-1);
    UpdateIoButtons();
}

// Runs one operation of the signal page with a fresh editor. The operation takes a SignalEditor
// reference and returns whether it changed something.
template <typename Operation>
void ConfigDialog::WithAssignDialog(Operation operation)
{
    // Declared outside the inner block so that the result survives the editor. The block's end
    // destroys the assignment dialog before the lists are rebuilt.
    bool changed = false;
    {
        IoAssignEditor editor(this);
        changed = operation(editor);
    }
    // The flag is only raised here. An operation without a change must not reset it, since earlier
    // changes may still be unsaved.
    if (changed) modified_ = true;
    // Both lists are refreshed whatever the operation did and whichever side it worked on, so
    // neither can show rows from before it.
    RefreshInputList();
    RefreshOutputList();
}

void ConfigDialog::OnEditInput(wxCommandEvent&)
{
    WithAssignDialog([this](SignalEditor& editor) { return change_.signals.EditInput(editor); });
}

void ConfigDialog::OnAddInput(wxCommandEvent&)
{
    WithAssignDialog([this](SignalEditor& editor) { return change_.signals.AddInput(editor); });
}

// Removal asks for no pin or name, so it needs no editor and goes straight to the model. Only the
// input list is rebuilt.
void ConfigDialog::OnRemoveInput(wxCommandEvent&)
{
    if (change_.signals.RemoveInput()) modified_ = true;
    RefreshInputList();
}

void ConfigDialog::OnEditOutput(wxCommandEvent&)
{
    WithAssignDialog([this](SignalEditor& editor) { return change_.signals.EditOutput(editor); });
}

void ConfigDialog::OnAddOutput(wxCommandEvent&)
{
    WithAssignDialog([this](SignalEditor& editor) { return change_.signals.AddOutput(editor); });
}

void ConfigDialog::OnDuplicateOutput(wxCommandEvent&)
{
    WithAssignDialog([this](SignalEditor& editor) { return change_.signals.DuplicateOutput(editor); });
}

void ConfigDialog::OnRemoveOutput(wxCommandEvent&)
{
    if (change_.signals.RemoveOutput()) modified_ = true;
    RefreshOutputList();
}
