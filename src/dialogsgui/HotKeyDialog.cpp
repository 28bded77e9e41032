/*
 * Builds the four-page window for binding commands and turns its events into edits of a hotkey
 * table. A handler passes the selected action and the key, input or button row to editor_, and
 * when the editor reports success UpdateView rebuilds the marks, the assignment list and the
 * fields from the table. A line number in the action list is the command index, so the list is
 * filled once in table order. The editor may call back through ShowRefusal and AskYesNo while a
 * handler is running. Pendant events can arrive from registration until the destructor removes the
 * handler.
 */
#include "dialogsgui/HotKeyDialog.h"

#include "core/Logging.h"
#include "core/WxString.h"
#include "coregui/ChoiceDialogLayout.h"
#include "coregui/IntValidator.h"
#include "coregui/myTextCtrl.h"
#include "input/Hotkeys.h"
#include "input/RCEvent.h"
#include "input/USB_HandWheel.h"
#include "runctl/RunControl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

namespace {

constexpr int FieldWidth = 70;
constexpr int AssignmentListWidth = 250;
// Dialog units, converted to pixels in the constructor so that the action list widens with the
// dialog font; FieldWidth and AssignmentListWidth are pixels as they stand.
constexpr int ActionListDialogUnits = 120;
constexpr int KeyCodeMax = 65535;
constexpr int Border = 5;

// The modifier boxes in their order, with their bits.
constexpr std::array<int, 4> ModifierBits = {ModShift, ModControl, ModAlt, ModMeta};
constexpr std::array<const char*, 4> ModifierLabels = {"Shift", "Ctrl", "Alt", "Meta"};

wxString Fill(const wxString& pattern, std::initializer_list<std::string> values)
{
    return ToWxString(RunControl::FillConversions(pattern.utf8_string(), values));
}

// A framed group on its own page, holding a grid of `columns`.
wxStaticBoxSizer* MakeGroup(wxWindow* page, const wxString& title, wxFlexGridSizer*& grid, int columns)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, page, title);
    grid = new wxFlexGridSizer(columns, Border, Border);
    group->Add(grid, 1, wxEXPAND | wxALL, Border);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(group, 1, wxEXPAND | wxALL, Border);
    page->SetSizer(outer);
    return group;
}

// An empty label still fills its cell with a spacer; without it the control would slide into the
// label column and shift the rows below.
void AddRow(wxFlexGridSizer* grid, wxWindow* parent, const wxString& label, wxWindow* control)
{
    if (label.empty())
        grid->AddSpacer(0);
    else
        grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 0, wxALIGN_CENTER_VERTICAL);
}

myTextCtrl* MakeField(wxWindow* parent, long style, bool enabled, int width = FieldWidth)
{
    auto* field = new myTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1), style);
    field->Enable(enabled);
    return field;
}

} // namespace

// table_ is declared before editor_ and is therefore bound first, which matters because the editor
// is built on that reference. The body follows a fixed order as well: controls, contents,
// validators, event bindings, and the pendant last, since its events write to controls of the
// remote page.
HotKeyDialog::HotKeyDialog(wxWindow* parent, USB_HandWheel* pendant, Hotkeys* table)
    : DialogBase(parent, _("Hotkey Configuration"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      table_(table ? *table : *TheHotkeys), editor_(table_, *this), pendant_(pendant)
{
    auto* panel = new wxPanel(this);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(panel, wxID_ANY, _("Action")), 0, wxBOTTOM, Border);
    actionList_ = new wxCheckListBox(panel, wxID_ANY, wxDefaultPosition,
                                     wxSize(panel->ConvertDialogToPixels(wxSize(ActionListDialogUnits, 0)).x, -1));
    left->Add(actionList_, 1, wxEXPAND);
    columns->Add(left, 0, wxEXPAND | wxALL, Border);

    auto* middle = new wxBoxSizer(wxVERTICAL);
    middle->Add(new wxStaticText(panel, wxID_ANY, _("Signal assignments:")), 0, wxBOTTOM, Border);
    assignList_ = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(AssignmentListWidth, -1));
    middle->Add(assignList_, 1, wxEXPAND);
    auto* clearRow = new wxBoxSizer(wxHORIZONTAL);
    clearSignal_ = new wxButton(panel, wxID_ANY, _("Clear signal"));
    clearAllSignals_ = new wxButton(panel, wxID_ANY, _("Clear all signals"));
    clearRow->Add(clearSignal_, 0, wxRIGHT, Border);
    clearRow->Add(clearAllSignals_);
    middle->Add(clearRow, 0, wxTOP, Border);
    columns->Add(middle, 1, wxEXPAND | wxALL, Border);

    notebook_ = new wxNotebook(panel, wxID_ANY);
    // The pages are added in the order of the Page enum, because UpdateView brings them to the
    // front by that number.
    notebook_->AddPage(BuildKeyboardPage(notebook_), _("Keyboard"));
    notebook_->AddPage(BuildHardwarePage(notebook_), _("Hardware"));
    notebook_->AddPage(BuildRemotePage(notebook_), _("USB Remote Control"));
    notebook_->AddPage(BuildButtonsPage(notebook_), _("Function buttons"));
    columns->Add(notebook_, 0, wxEXPAND | wxALL, Border);
    panel->SetSizer(columns);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, _("Save")), 0, wxRIGHT, Border);
    buttons->Add(new wxButton(this, wxID_CANCEL));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, Border);

    // Command n lands on line n, and GetSelectedAction relies on that; sorting or filtering this
    // list would make edits hit the wrong command.
    for (int n = 0; n < table_.GetCommandCount(); ++n) actionList_->Append(ToWxString(table_.GetCommandLabel(n)));
    UpdateView();
    SetIntValidator(keyCode_, 0, KeyCodeMax);
    // Inputs are numbered up to 2047: the field keeps every one of them as shown.
    SetIntValidator(signalNo_, FirstSignal, LastSignal);

    actionList_->Bind(wxEVT_LISTBOX, &HotKeyDialog::OnActionSelected, this);
    actionList_->Bind(wxEVT_CHECKLISTBOX, &HotKeyDialog::OnActionChecked, this);
    assignList_->Bind(wxEVT_LISTBOX, &HotKeyDialog::OnAssignmentSelected, this);
    clearSignal_->Bind(wxEVT_BUTTON, &HotKeyDialog::OnClearSignal, this);
    clearAllSignals_->Bind(wxEVT_BUTTON, &HotKeyDialog::OnClearAllSignals, this);
    keyTeach_->Bind(wxEVT_TOGGLEBUTTON, &HotKeyDialog::OnKeyTeach, this);
    pickSignal_->Bind(wxEVT_BUTTON, &HotKeyDialog::OnPickSignal, this);
    clearKeyboard_->Bind(wxEVT_BUTTON, &HotKeyDialog::OnClearAllKeyboard, this);
    clearHardware_->Bind(wxEVT_BUTTON, &HotKeyDialog::OnClearAllHardware, this);
    clearRemote_->Bind(wxEVT_BUTTON, &HotKeyDialog::OnClearAllRemote, this);
    for (int n = 0; n < FunctionButtonCount; ++n) {
        assignButtons_[static_cast<size_t>(n)]->Bind(wxEVT_BUTTON, &HotKeyDialog::OnAssignFunctionButton, this);
        clearButtons_[static_cast<size_t>(n)]->Bind(wxEVT_BUTTON, &HotKeyDialog::OnClearFunctionButton, this);
    }
    // Enter in the pendant's key-code field and the pendant's "Teach" do nothing of their
    // own: the pendant "Teach" is read when a pendant key arrives.
    remoteCode_->Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent&) {});
    // wxWidgets sends this event to the window before the focused control gets the key, so
    // teaching works wherever the focus is in the dialog.
    Bind(wxEVT_CHAR_HOOK, &HotKeyDialog::OnCharHook, this);
    Bind(wxEventTypeTag<RCEvent>(RCEventType), &HotKeyDialog::OnRemoteControlEvent, this, RC_DATA_EVENT,
         RC_STATUS_EVENT);

    // Without a pendant the page stays as built: "Teach" disabled, status "disconnected". With
    // one, the connection has to be asked for here, because it may have been made before the
    // dialog registered.
    if (pendant_) {
        pendant_->AddEventHandler(this);
        pendant_->EnableEventHandler(true, this);
        remoteTeach_->Enable(true);
        if (pendant_->IsConnected()) remoteStatus_->SetLabel(_("connected"));
    }
    FinishLayout(top);
}

HotKeyDialog::~HotKeyDialog()
{
    // The pendant outlives the dialog and would otherwise go on sending events to a destroyed
    // handler.
    if (pendant_) pendant_->RemoveEventHandler(this);
}

wxWindow* HotKeyDialog::BuildKeyboardPage(wxWindow* book)
{
    auto* page = new wxPanel(book);
    wxFlexGridSizer* grid = nullptr;
    wxStaticBoxSizer* group = MakeGroup(page, _("Keyboard"), grid, 2);
    wxWindow* box = group->GetStaticBox();
    keyTeach_ = new wxToggleButton(box, wxID_ANY, _("Teach"));
    AddRow(grid, box, wxEmptyString, keyTeach_);
    keyCode_ = MakeField(box, wxTE_RIGHT, true);
    keyCode_->ChangeValue("0");
    AddRow(grid, box, _("Key code"), keyCode_);
    keyChar_ = MakeField(box, wxTE_CENTRE, false);
    AddRow(grid, box, _("Character"), keyChar_);
    auto* boxes = new wxBoxSizer(wxVERTICAL);
    for (size_t i = 0; i < modifiers_.size(); ++i) {
        modifiers_[i] = new wxCheckBox(box, wxID_ANY, wxGetTranslation(ModifierLabels[i]));
        boxes->Add(modifiers_[i]);
    }
    grid->Add(new wxStaticText(box, wxID_ANY, _("Modifiers")), 0, wxALIGN_TOP);
    grid->Add(boxes);
    clearKeyboard_ = new wxButton(box, wxID_ANY, _("Clear all assignments"));
    group->Add(clearKeyboard_, 0, wxALL, Border);
    return page;
}

wxWindow* HotKeyDialog::BuildHardwarePage(wxWindow* book)
{
    auto* page = new wxPanel(book);
    wxFlexGridSizer* grid = nullptr;
    wxStaticBoxSizer* group = MakeGroup(page, _("Hardware"), grid, 2);
    wxWindow* box = group->GetStaticBox();
    pickSignal_ = new wxButton(box, wxID_ANY, _("Pick signal"));
    AddRow(grid, box, wxEmptyString, pickSignal_);
    signalNo_ = MakeField(box, wxTE_RIGHT, true);
    AddRow(grid, box, _("Signal no."), signalNo_);
    signalName_ = MakeField(box, wxTE_READONLY, false, -1);
    AddRow(grid, box, _("Signal Name"), signalName_);
    module_ = MakeField(box, wxTE_READONLY | wxTE_RIGHT, false);
    AddRow(grid, box, _("Module"), module_);
    signalPin_ = MakeField(box, wxTE_READONLY | wxTE_RIGHT, false);
    AddRow(grid, box, _("Signal Pin"), signalPin_);
    clearHardware_ = new wxButton(box, wxID_ANY, _("Clear all assignments"));
    group->Add(clearHardware_, 0, wxALL, Border);
    return page;
}

wxWindow* HotKeyDialog::BuildRemotePage(wxWindow* book)
{
    auto* page = new wxPanel(book);
    wxFlexGridSizer* grid = nullptr;
    wxStaticBoxSizer* group = MakeGroup(page, _("Remote Control"), grid, 2);
    grid->AddGrowableCol(0);
    wxWindow* box = group->GetStaticBox();
    remoteTeach_ = new wxToggleButton(box, wxID_ANY, _("Teach"));
    remoteTeach_->Enable(false);
    AddRow(grid, box, wxEmptyString, remoteTeach_);
    remoteCode_ = MakeField(box, wxTE_PROCESS_ENTER, false);
    AddRow(grid, box, _("Key code:"), remoteCode_);
    remoteStatus_ = new wxStaticText(box, wxID_ANY, _("disconnected"));
    AddRow(grid, box, _("Status:"), remoteStatus_);
    clearRemote_ = new wxButton(box, wxID_ANY, _("Clear all assignments"));
    group->Add(clearRemote_, 0, wxALL, Border);
    return page;
}

wxWindow* HotKeyDialog::BuildButtonsPage(wxWindow* book)
{
    auto* page = new wxPanel(book);
    wxFlexGridSizer* grid = nullptr;
    wxStaticBoxSizer* group = MakeGroup(page, _("Function buttons"), grid, 3);
    wxWindow* box = group->GetStaticBox();
    // Rows are numbered from 1, as the labels and the editor count them, and the arrays from 0: F1
    // is stored at index 0, F3 at index 2.
    for (int n = 1; n <= FunctionButtonCount; ++n) {
        grid->Add(new wxStaticText(box, wxID_ANY, Fill(_("F%d-Button"), {std::to_string(n)})), 0,
                  wxALIGN_CENTER_VERTICAL);
        assignButtons_[static_cast<size_t>(n - 1)] = new wxButton(box, wxID_ANY, _("(Re-)Assign"));
        clearButtons_[static_cast<size_t>(n - 1)] = new wxButton(box, wxID_ANY, _("Clear"));
        grid->Add(assignButtons_[static_cast<size_t>(n - 1)]);
        grid->Add(clearButtons_[static_cast<size_t>(n - 1)]);
    }
    return page;
}

wxButton* HotKeyDialog::GetClearAllButton(Page page) const
{
    switch (page) {
    case PageKeyboard: return clearKeyboard_;
    case PageHardware: return clearHardware_;
    case PageRemote: return clearRemote_;
    default: return nullptr;
    }
}

int HotKeyDialog::GetSelectedAction() const
{
    const int line = actionList_->GetSelection();
    return line == wxNOT_FOUND ? HotkeyEditor::NoAction : line;
}

// ---- Messages ------------------------------------------------------------------------

void HotKeyDialog::ShowRefusal(const std::string& text)
{
    wxMessageBox(ToWxString(text), wxMessageBoxCaptionStr, wxOK | wxCENTRE, this);
}

bool HotKeyDialog::AskYesNo(const std::string& text)
{
    return wxMessageBox(ToWxString(text), wxEmptyString, wxYES_NO, this) == wxYES;
}

// ---- What the dialog shows -----------------------------------------------------------

void HotKeyDialog::UpdateView()
{
    // The marks of the whole list are renewed, because ClearKind and ClearButton work without
    // regard to the selected action. Check raises no wxEVT_CHECKLISTBOX, so this does not run
    // OnActionChecked.
    for (int n = 0; n < table_.GetCommandCount(); ++n) actionList_->Check(static_cast<unsigned>(n), table_.HasKeys(n));
    assignList_->Clear();
    const int action = GetSelectedAction();
    if (action < 0) return;
    // The lines have to follow the table's key order: OnAssignmentSelected and OnClearSignal use
    // the line number as the index of the key.
    for (const std::string& line : editor_.DescribeAssignments(action)) assignList_->Append(ToWxString(line));
    HotkeyKey first;
    // Without an assignment the fields keep their contents; OnActionSelected empties them
    // beforehand when the action changes.
    if (!table_.GetKey(action, 0, first)) return;
    assignList_->SetSelection(0);
    // Only these two kinds bring their page to the front. For an action whose first assignment is
    // a pendant key or a function button, the page in view stays.
    if (first.Type == TypeKeyboard) {
        ShowKey(first.Code, first.Mod, first.Char);
        notebook_->ChangeSelection(PageKeyboard);
    } else if (first.Type == TypeSignal) {
        ShowSignal(first.SigNum);
        notebook_->ChangeSelection(PageHardware);
    }
}

void HotKeyDialog::ShowKey(int code, int modifiers, const std::string& name)
{
    keyCode_->ChangeValue(wxString::Format("%d", code));
    keyChar_->ChangeValue(ToWxString(name));
    ShowModifiers(modifiers);
    // Showing a key also releases "Teach": one key per press of the button, whether or not the
    // editor then accepts it.
    keyTeach_->SetValue(false);
}

void HotKeyDialog::ShowModifiers(int modifiers)
{
    // Each box is set from its own bit, so a value of ModShift plus ModAlt ticks boxes 0 and 2 and
    // clears 1 and 3.
    for (size_t i = 0; i < modifiers_.size(); ++i) modifiers_[i]->SetValue((modifiers & ModifierBits[i]) != 0);
}

bool HotKeyDialog::ShowSignal(int number)
{
    HotkeySignalView view;
    // An unknown number leaves the four fields as they were, so they do not mix two signals.
    if (!HotkeyEditor::FindSignal(number, view)) return false;
    signalNo_->ChangeValue(wxString::Format("%d", number));
    signalName_->ChangeValue(ToWxString(view.name));
    module_->ChangeValue(ToWxString(view.module));
    signalPin_->ChangeValue(ToWxString(view.pin));
    return true;
}

void HotKeyDialog::ClearFields()
{
    for (wxTextCtrl* field : {keyCode_, keyChar_, signalNo_, signalName_, module_, signalPin_, remoteCode_})
        field->ChangeValue(wxEmptyString);
    ShowModifiers(0);
}

// ---- Lists and clearing --------------------------------------------------------------

void HotKeyDialog::OnActionSelected(wxCommandEvent&)
{
    // Cleared first, because UpdateView writes only what the first assignment provides: going from
    // a command with a key to one with an input would otherwise leave the old key code on the
    // keyboard page.
    ClearFields();
    UpdateView();
}

void HotKeyDialog::OnActionChecked(wxCommandEvent& event)
{
    // The marks only show which commands have assignments.
    const auto line = static_cast<unsigned>(event.GetInt());
    // wxWidgets has already changed the tick when this event arrives, so the line is switched back
    // to what it was.
    actionList_->Check(line, !actionList_->IsChecked(line));
}

void HotKeyDialog::OnAssignmentSelected(wxCommandEvent&)
{
    HotkeyKey key;
    if (!table_.GetKey(GetSelectedAction(), assignList_->GetSelection(), key)) return;
    if (key.Type == TypeKeyboard) ShowKey(key.Code, key.Mod, key.Char);
}

void HotKeyDialog::OnClearSignal(wxCommandEvent&)
{
    // A refresh follows only success. After a refusal the list keeps its selection, which
    // UpdateView would otherwise move to the first line.
    if (editor_.ClearAssignment(GetSelectedAction(), assignList_->GetSelection())) UpdateView();
}

void HotKeyDialog::OnClearAllSignals(wxCommandEvent&)
{
    // Works on the selected action; the page buttons below pass a kind and no action, so the
    // selection plays no part in them.
    if (editor_.ClearAction(GetSelectedAction())) UpdateView();
}

void HotKeyDialog::OnClearAllKeyboard(wxCommandEvent&)
{
    if (editor_.ClearKind(TypeKeyboard)) UpdateView();
}

void HotKeyDialog::OnClearAllHardware(wxCommandEvent&)
{
    if (editor_.ClearKind(TypeSignal)) UpdateView();
}

void HotKeyDialog::OnClearAllRemote(wxCommandEvent&)
{
    if (editor_.ClearKind(TypeRemote)) UpdateView();
}

// ---- Teaching ------------------------------------------------------------------------

void HotKeyDialog::OnKeyTeach(wxCommandEvent&)
{
    if (!editor_.CheckKeyTeach(GetSelectedAction())) return;
    // The event comes for pressing and for releasing the toggle. Pressing empties the modifier
    // boxes, so that they then follow the modifier keys held down.
    if (keyTeach_->GetValue()) ShowModifiers(0);
}

void HotKeyDialog::OnCharHook(wxKeyEvent& event)
{
    // Keys go on to the dialog unless one is taught.
    event.Skip();
    const int action = GetSelectedAction();
    if (!keyTeach_->GetValue() || action < 0) return;
    const int code = event.GetKeyCode();
    // A modifier on its own is shown but not taught. For Ctrl+Shift+F5 the first two events just
    // update the boxes and leave "Teach" down; the third, with the code of F5 and both modifiers,
    // is taught.
    if (code == KeyCodeShift || code == KeyCodeAlt || code == KeyCodeControl) {
        ShowModifiers(event.GetModifiers());
        return;
    }
    const std::string name = HotkeyKeyName(code, static_cast<int>(event.GetUnicodeKey()));
    ShowKey(code, event.GetModifiers(), name);
    // The key was shown before the editor decides, so a refused one still appears in the fields.
    // It also keeps the Skip from above and goes on to the dialog.
    if (!editor_.TeachKeyboard(action, HotkeyKey::Keyboard(code, event.GetModifiers(), name))) return;
    UpdateView();
    // A taught key ends here. Passed on, Enter could press "Save" and Escape could close the
    // dialog.
    event.Skip(false);
}

void HotKeyDialog::OnRemoteControlEvent(RCEvent& event)
{
    if (event.GetId() == RC_STATUS_EVENT) {
        const bool connected = event.IsConnected();
        remoteStatus_->SetLabel(connected ? _("connected") : _("disconnected"));
        LogMessage(LogUserDebug, "Hotkey-Assign: RC_STATUS_EVENT=%d", connected ? 1 : 0);
        remoteTeach_->Enable(connected);
        Refresh();
        return;
    }
    LogMessage(LogUserDebug, "Hotkey-Assign: RC_DATA_EVENT");
    // A data event without a key leaves "Teach" down, so teaching goes on waiting.
    if (!event.HasKey()) return;
    if (!remoteTeach_->GetValue()) {
        LogMessage(LogUserDebug, "Hotkey-Assign: Hint>>Teachbutton not pressed");
        return;
    }
    // The first key after "Teach" ends teaching; only a press is taught.
    remoteTeach_->SetValue(false);
    // A release that arrives first therefore teaches nothing, and "Teach" has to be pressed again.
    if (!event.IsKeyPressed()) return;
    const int action = GetSelectedAction();
    // A refusal here leaves the code field as it was; one by TeachRemote comes after the code is
    // shown.
    if (!editor_.CheckRemoteTeach(action)) return;
    remoteCode_->ChangeValue(wxString::Format("%d", event.GetKeyCode()));
    if (!editor_.TeachRemote(action, event.GetKeyCode())) return;
    UpdateView();
    LogMessage(LogUserDebug, "Hotkey-Assign: UpdateView");
}

void HotKeyDialog::OnPickSignal(wxCommandEvent&)
{
    const int action = GetSelectedAction();
    // Asked first, so that the operator does not pick an input for an action that cannot take one.
    if (!editor_.CheckPickSignal(action)) return;
    const std::vector<std::pair<int, std::string>> inputs = HotkeyEditor::PickableInputs();
    wxArrayString choices;
    for (const auto& input : inputs) choices.Add(ToWxString(input.second));
    wxSingleChoiceDialog choice(this, _("Select a hardware input as hotkey"), _("Hardware Hotkey"), choices);
    KeepChoiceListLayoutSound(choice);
    if (choice.ShowModal() != wxID_OK) return;
    const int chosen = choice.GetSelection();
    if (chosen < 0 || chosen >= static_cast<int>(inputs.size())) return;
    const int number = inputs[static_cast<size_t>(chosen)].first;
    // The fields show the picked input first. UpdateView then shows the action's first assignment,
    // which can be an older key rather than this input.
    if (!ShowSignal(number)) return;
    if (editor_.TeachSignal(action, number)) UpdateView();
}

// Compares by pointer, so the caller must pass the array its buttons live in: the second button of
// the row gives 2, and the same button looked up in the other array gives 0.
int HotKeyDialog::FunctionButtonRow(const std::array<wxButton*, FunctionButtonCount>& row, const wxObject* button) const
{
    for (int n = 0; n < FunctionButtonCount; ++n)
        if (row[static_cast<size_t>(n)] == button) return n + 1;
    return 0;
}

void HotKeyDialog::OnAssignFunctionButton(wxCommandEvent& event)
{
    const int n = FunctionButtonRow(assignButtons_, event.GetEventObject());
    if (n > 0 && editor_.TeachButton(GetSelectedAction(), n)) UpdateView();
}

void HotKeyDialog::OnClearFunctionButton(wxCommandEvent& event)
{
    const int n = FunctionButtonRow(clearButtons_, event.GetEventObject());
    if (n > 0 && editor_.ClearButton(n)) UpdateView();
}
