#pragma once

// "Hotkey Configuration": the dialog in which the operator binds the commands of the
// hotkey table (TheHotkeys) to keyboard keys, machine inputs, keys of the USB pendant and
// the three on-screen function buttons. It edits the live table; whether the edits stay
// is the caller's choice: the main window's Hotkeys command saves the table after "Save"
// (wxID_OK) and reads Hotkeys.txt back after any other end, with hotkey processing and
// its own pendant events suspended meanwhile.
//
// Keyboard keys are taught through the dialog's character hook, pendant keys through the
// dialog's own registration with the pendant (from construction to destruction, enabled),
// input signals by picking one of the inputs with a pin. The rules and texts are the
// engine's HotkeyEditor; the dialog asks and refuses through message boxes.
//
// GUI thread only; the pendant's reader thread reaches the dialog only through queued
// pendant events (RCEvent).

#include "coregui/DialogBase.h"
#include "input/HotkeyEditor.h"

#include <array>

class Hotkeys;
class RCEvent;
class USB_HandWheel;
class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxListBox;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

class HotKeyDialog : public DialogBase, private HotkeyEditorUi {
public:
    // Notebook pages.
    enum Page { PageKeyboard = 0, PageHardware = 1, PageRemote = 2, PageButtons = 3 };
    static constexpr int FunctionButtonCount = 3;

    // Edits `table` (TheHotkeys when null). With a pendant the dialog registers with it
    // and takes its keys; the pendant must outlive the dialog.
    HotKeyDialog(wxWindow* parent, USB_HandWheel* pendant, Hotkeys* table = nullptr);
    ~HotKeyDialog() override;

    // The command index of the selected action, -1 when none is selected.
    int GetSelectedAction() const;

    // The controls, for the tests.
    wxCheckListBox* GetActionList() const { return actionList_; }
    wxListBox* GetAssignmentList() const { return assignList_; }
    wxNotebook* GetNotebook() const { return notebook_; }
    wxToggleButton* GetKeyTeachButton() const { return keyTeach_; }
    wxTextCtrl* GetKeyCodeField() const { return keyCode_; }
    wxTextCtrl* GetCharacterField() const { return keyChar_; }
    // 0 Shift, 1 Ctrl, 2 Alt, 3 Meta.
    wxCheckBox* GetModifierBox(int i) const { return modifiers_[static_cast<size_t>(i)]; }
    wxButton* GetPickSignalButton() const { return pickSignal_; }
    wxTextCtrl* GetSignalNumberField() const { return signalNo_; }
    wxTextCtrl* GetSignalNameField() const { return signalName_; }
    wxTextCtrl* GetModuleField() const { return module_; }
    wxTextCtrl* GetSignalPinField() const { return signalPin_; }
    wxToggleButton* GetRemoteTeachButton() const { return remoteTeach_; }
    wxTextCtrl* GetRemoteCodeField() const { return remoteCode_; }
    wxStaticText* GetRemoteStatus() const { return remoteStatus_; }
    // Row n = 1..3 of the "Function buttons" page.
    wxButton* GetAssignButton(int n) const { return assignButtons_[static_cast<size_t>(n - 1)]; }
    wxButton* GetClearButton(int n) const { return clearButtons_[static_cast<size_t>(n - 1)]; }
    wxButton* GetClearSignalButton() const { return clearSignal_; }
    wxButton* GetClearAllSignalsButton() const { return clearAllSignals_; }
    // The "Clear all assignments" button of the Keyboard, Hardware or pendant page.
    wxButton* GetClearAllButton(Page page) const;

private:
    // HotkeyEditorUi.
    void ShowRefusal(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;

    wxWindow* BuildKeyboardPage(wxWindow* book);
    wxWindow* BuildHardwarePage(wxWindow* book);
    wxWindow* BuildRemotePage(wxWindow* book);
    wxWindow* BuildButtonsPage(wxWindow* book);

    // The refresh after every change: the action marks, the selected action's
    // assignments, and its first keyboard or input assignment in the fields.
    void UpdateView();
    void ShowKey(int code, int modifiers, const std::string& name);
    void ShowModifiers(int modifiers);
    bool ShowSignal(int number);
    void ClearFields();

    void OnActionSelected(wxCommandEvent& event);
    void OnActionChecked(wxCommandEvent& event);
    void OnAssignmentSelected(wxCommandEvent& event);
    void OnClearSignal(wxCommandEvent& event);
    void OnClearAllSignals(wxCommandEvent& event);
    void OnKeyTeach(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnPickSignal(wxCommandEvent& event);
    void OnClearAllKeyboard(wxCommandEvent& event);
    void OnClearAllHardware(wxCommandEvent& event);
    void OnClearAllRemote(wxCommandEvent& event);
    void OnAssignFunctionButton(wxCommandEvent& event);
    void OnClearFunctionButton(wxCommandEvent& event);
    void OnRemoteControlEvent(RCEvent& event);
    // The function-button row (1..3) of a pressed button, 0 for another one.
    int FunctionButtonRow(const std::array<wxButton*, FunctionButtonCount>& row, const wxObject* button) const;

    Hotkeys& table_;
    HotkeyEditor editor_;
    USB_HandWheel* pendant_ = nullptr;

    wxCheckListBox* actionList_ = nullptr;
    wxListBox* assignList_ = nullptr;
    wxButton* clearSignal_ = nullptr;
    wxButton* clearAllSignals_ = nullptr;
    wxNotebook* notebook_ = nullptr;
    wxToggleButton* keyTeach_ = nullptr;
    wxTextCtrl* keyCode_ = nullptr;
    wxTextCtrl* keyChar_ = nullptr;
    std::array<wxCheckBox*, 4> modifiers_{};
    wxButton* clearKeyboard_ = nullptr;
    wxButton* pickSignal_ = nullptr;
    wxTextCtrl* signalNo_ = nullptr;
    wxTextCtrl* signalName_ = nullptr;
    wxTextCtrl* module_ = nullptr;
    wxTextCtrl* signalPin_ = nullptr;
    wxButton* clearHardware_ = nullptr;
    wxToggleButton* remoteTeach_ = nullptr;
    wxTextCtrl* remoteCode_ = nullptr;
    wxStaticText* remoteStatus_ = nullptr;
    wxButton* clearRemote_ = nullptr;
    std::array<wxButton*, FunctionButtonCount> assignButtons_{};
    std::array<wxButton*, FunctionButtonCount> clearButtons_{};
};
