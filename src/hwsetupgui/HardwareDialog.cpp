/*
 * Lets the operator sort modules between a detected and an in-use list, with selection_ holding
 * the state and the controls only mirroring it. The constructor loads the configured modules,
 * scans the network, draws the result and records the starting primary module in start_. A handler
 * that changes the selection passes the event to selection_ and then calls ShowState, which
 * redraws the controls from it. Handlers that talk to a module work on a copy of its record and
 * close the link afterwards only if they opened it. Run shows the window and hands start_ and the
 * final choice to the commit, which calls back into this window for the e-stop test and the type
 * warning.
 */
#include "hwsetupgui/HardwareDialog.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/WxString.h"
#include "coregui/DontAnoyMsgBox.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/MacAddress.h"
#include "driver/src/NetworkBuffer.h"
#include "dialogsgui/SingleLine.h"
#include "hwsetupgui/EstopTestDialog.h"
#include "hwsetupgui/PodUpdate.h"
#include "hwsetupgui/TestPexloDialog.h"
#include "hwsetupgui/TestZemt3Dialog.h"
#include "hwsetupgui/TestZemt4Dialog.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"
#include "io/ModuleIdentity.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int Border = 5;
constexpr int NetworkProblemMsgId = 0;
// Between the press and the release phase of the e-stop test.
constexpr auto PhasePause = std::chrono::milliseconds(500);

wxString Tr(const char* english) { return ToWxString(Translate(english)); }

// The record's text fields are fixed arrays, and a name that fills its array has no terminating
// zero. strnlen stops at the array's size, so such a field is read in full but not beyond its end.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Replaces the "%s" of a text one after another.
wxString Fill(wxString text, std::initializer_list<std::string> values)
{
    // Each value takes the first "%s" still left, so the order of the values must match the text.
    // "Name: %s, MAC: %s" with {"A", "B"} becomes "Name: A, MAC: B". Surplus values are dropped,
    // and surplus placeholders stay in the text.
    for (const std::string& value : values) {
        const int at = text.Find("%s");
        if (at == wxNOT_FOUND) break;
        text.replace(static_cast<size_t>(at), 2, ToWxString(value));
    }
    return text;
}

void SetLines(wxListBox* list, const std::vector<std::string>& lines)
{
    wxArrayString items;
    for (const std::string& line : lines) items.Add(ToWxString(line));
    // Set replaces the whole contents and with them the selection, so a caller that wants a row
    // highlighted must select it again afterwards, as ShowState does.
    list->Set(items);
}

wxButton* MakeButton(wxWindow* parent, const char* label, const char* name)
{
    return new wxButton(parent, wxID_ANY, Tr(label), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
}

} // namespace

// selection_ gets this window as its host, through which it can show messages, ask questions and
// close modules. The timer is owned by the window too, so its ticks arrive as events of the GUI
// thread.
HardwareDialog::HardwareDialog(wxWindow* parent, wxWindowID id)
    : DialogBase(parent, Tr("Select Controller Hardware"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxSTAY_ON_TOP, id),
      identifyTimer_(this), selection_(TheIoMapping, *this)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this);
    // Two rows of two cells, filled in the order of the Add calls: a list on the left, its buttons
    // on the right. Only the left column grows with the window, while both rows share the height.
    auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
    grid->AddGrowableCol(0);
    grid->AddGrowableRow(0);
    grid->AddGrowableRow(1);
    const wxSize listSize = panel->ConvertDialogToPixels(wxSize(160, 80));

    auto* detectedBox = new wxStaticBoxSizer(wxVERTICAL, panel, Tr("Detected Hardware (not used)"));
    detectedList_ = new wxListBox(detectedBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, listSize, 0, nullptr,
                                  wxLB_SINGLE, wxDefaultValidator, "ID_LISTBOX1");
    detectedList_->SetMinSize(listSize);
    detectedBox->Add(detectedList_, 1, wxALL | wxEXPAND, Border);
    status_ = new wxStaticText(detectedBox->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               0, "ID_STATICTEXT1");
    detectedBox->Add(status_, 0, wxALL | wxEXPAND, Border);
    grid->Add(detectedBox, 1, wxALL | wxEXPAND, Border);

    auto* detectedButtons = new wxBoxSizer(wxVERTICAL);
    scan_ = MakeButton(panel, "Scan Network", "ID_BUTTON1");
    identify_ = MakeButton(panel, "Identify", "ID_BUTTON3");
    test_ = MakeButton(panel, "Test", "ID_BUTTON7");
    update_ = MakeButton(panel, "Update", "ID_BUTTON8");
    rename_ = MakeButton(panel, "Rename", "ID_BUTTON9");
    connect_ = MakeButton(panel, "Connect", "ID_BUTTON2");
    for (wxButton* button : {scan_, identify_, test_, update_, rename_, connect_})
        detectedButtons->Add(button, 0, wxALL | wxEXPAND, Border);
    grid->Add(detectedButtons, 0, wxALL, Border);

    auto* inUseBox = new wxStaticBoxSizer(wxVERTICAL, panel, Tr("Connected Hardware (in use)"));
    inUseList_ = new wxListBox(inUseBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, listSize, 0, nullptr, wxLB_SINGLE,
                               wxDefaultValidator, "ID_LISTBOX2");
    inUseList_->SetMinSize(listSize);
    inUseBox->Add(inUseList_, 1, wxALL | wxEXPAND, Border);
    grid->Add(inUseBox, 1, wxALL | wxEXPAND, Border);

    auto* inUseButtons = new wxBoxSizer(wxVERTICAL);
    up_ = MakeButton(panel, "Up", "ID_BUTTON4");
    down_ = MakeButton(panel, "Down", "ID_BUTTON5");
    disconnect_ = MakeButton(panel, "Disconnect", "ID_BUTTON6");
    for (wxButton* button : {up_, down_, disconnect_}) inUseButtons->Add(button, 0, wxALL | wxEXPAND, Border);
    demo_ = new wxCheckBox(panel, wxID_ANY, Tr("Demo mode"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "ID_CHECKBOX1");
    inUseButtons->Add(demo_, 0, wxALL, Border);
    grid->Add(inUseButtons, 0, wxALL, Border);
    panel->SetSizer(grid);
    top->Add(panel, 1, wxEXPAND);

    auto* buttons = new wxStdDialogButtonSizer();
    // The button says "Save" but carries wxID_OK, so wxDialog ends the modal loop with that
    // result, which Run takes as the wish to save.
    auto* save = new wxButton(this, wxID_OK, Tr("Save"));
    buttons->AddButton(save);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);

    detectedList_->Bind(wxEVT_LISTBOX, &HardwareDialog::OnDetectedSelect, this);
    inUseList_->Bind(wxEVT_LISTBOX, &HardwareDialog::OnInUseSelect, this);
    scan_->Bind(wxEVT_BUTTON, &HardwareDialog::OnScanButton, this);
    identify_->Bind(wxEVT_BUTTON, &HardwareDialog::OnIdentifyButton, this);
    test_->Bind(wxEVT_BUTTON, &HardwareDialog::OnTestButton, this);
    update_->Bind(wxEVT_BUTTON, &HardwareDialog::OnUpdateButton, this);
    rename_->Bind(wxEVT_BUTTON, &HardwareDialog::OnRenameButton, this);
    connect_->Bind(wxEVT_BUTTON, &HardwareDialog::OnConnectButton, this);
    up_->Bind(wxEVT_BUTTON, &HardwareDialog::OnUpButton, this);
    down_->Bind(wxEVT_BUTTON, &HardwareDialog::OnDownButton, this);
    disconnect_->Bind(wxEVT_BUTTON, &HardwareDialog::OnDisconnectButton, this);
    demo_->Bind(wxEVT_CHECKBOX, &HardwareDialog::OnDemoModeCheck, this);
    // Bound to this timer's own id, so that ticks of another timer reaching this window do not
    // send to a module.
    Bind(wxEVT_TIMER, &HardwareDialog::OnIdentifyTimer, this, identifyTimer_.GetId());

    // ShowState sets this button only while a detected row is selected, so its state before the
    // first selection has to be given here.
    test_->Disable();
    // The order matters. The modules in use must be known before the scan result is applied,
    // because the detected list shows only modules that are not in use, and ShowState needs both
    // lists.
    LoadInUseList();
    ScanNetwork();
    ShowState();
    // Taken before the operator can change anything, so that the commit can compare the final
    // choice with the configuration the dialog started from. With an invalid or empty selection
    // the MAC and the kind keep their defaults.
    start_.valid = selection_.IsValid();
    if (start_.valid && !selection_.InUse().empty()) {
        start_.primaryMac = MacAddress(std::to_array(selection_.InUse()[0].mac));
        start_.primaryKind = GetModuleKind(selection_.InUse()[0]);
    }
    FinishLayout(top, Placement::OnParent);
    // Enter, as the first key the operator presses, saves rather than scanning again.
    Bind(wxEVT_INIT_DIALOG, [save](wxInitDialogEvent& event) {
        save->SetFocus();
        event.Skip();
    });
}

// Stopped first, so that no tick is sent to a window that is being taken apart.
HardwareDialog::~HardwareDialog() { identifyTimer_.Stop(); }

// ---- The lists -------------------------------------------------------------------------------

void HardwareDialog::LoadInUseList()
{
    std::vector<ModuleInfoRecord> records;
    // The walk starts at the primary module, so the first record is the primary one. The position
    // in the in-use list carries this meaning later on, as the constructor reads entry 0 for
    // start_.
    for (IoModule* module = TheIoMapping.GetPrimaryModule(); module; module = TheIoMapping.NextModule(module)) {
        ModuleInfoRecord record;
        if (!module->GetModuleInfo(record)) {
            record = ModuleInfoRecord();
            std::snprintf(record.name, sizeof record.name, "%s", "unknown module");
            module->GetMac().CopyTo(record.mac);
            record.linkState = NetworkBuffer::StatDown;
        }
        records.push_back(record);
    }
    selection_.LoadInUse(records);
}

// Walks the driver's scan until it returns id 0 and leaves out modules whose information cannot be
// read. Without a driver the records stay empty but are still applied, which gives an empty result
// instead of keeping the old one. The count returned is the one ApplyScan reports, and
// OnScanButton uses it to decide on its network advice.
int HardwareDialog::ScanNetwork()
{
    wxBusyCursor busy;
    std::vector<ModuleInfoRecord> records;
    if (CorvaDriver* driver = TheDriver.load()) {
        for (ModuleId id = driver->ScanFirstModule(); id != 0; id = driver->ScanNextModule(id)) {
            ModuleInfoRecord record;
            if (driver->GetModuleInfo(id, &record, sizeof record)) records.push_back(record);
        }
    }
    const int count = selection_.ApplyScan(records);
    LogMessage(LogUserWarning, "HardwareDialog: scan found %d modules", count);
    return count;
}

// Rebuilds the controls from selection_, so it must follow each change made there. It sends no
// selection events back, since setting a list box's selection from code raises none, and therefore
// cannot start a handler again.
void HardwareDialog::ShowState()
{
    std::vector<std::string> detected = selection_.DetectedLines();
    // With nothing detected, a single line is a message and not a module, so it is translated.
    // Lines of real modules hold names and are shown as they are.
    if (selection_.Detected().empty() && detected.size() == 1) detected[0] = Translate(detected[0]);
    SetLines(detectedList_, detected);
    detectedList_->Enable(selection_.DetectedListEnabled());
    if (selection_.DetectedSelection() >= 0) detectedList_->SetSelection(selection_.DetectedSelection());
    SetLines(inUseList_, selection_.InUseLines());
    if (selection_.InUseSelection() >= 0) inUseList_->SetSelection(selection_.InUseSelection());
    // Translated before the number goes in, so that the lookup sees the fixed text with its "%d".
    // A text without the placeholder is left unchanged by Replace.
    wxString status = Tr(selection_.StatusText().c_str());
    status.Replace("%d", wxString::Format("%d", selection_.ScanCount()));
    status_->SetLabel(status);
    const HardwareSelection::Buttons& b = selection_.GetButtons();
    identify_->Enable(b.identify);
    connect_->Enable(b.connect);
    update_->Enable(b.update);
    if (selection_.DetectedSelection() >= 0) test_->Enable(b.test);
    rename_->Enable(b.rename);
    up_->Enable(b.up);
    down_->Enable(b.down);
    disconnect_->Enable(b.disconnect);
    demo_->Enable(selection_.IsDemoEnabled());
    demo_->SetValue(selection_.IsDemoTicked());
    // The new status text may need another width or height than the old one, so the sizers run
    // again.
    Layout();
}

// ---- The host's questions --------------------------------------------------------------------

void HardwareDialog::Notify(const std::string& caption, const std::string& text)
{
    wxMessageDialog box(this, ToWxString(text), ToWxString(caption), wxOK | wxCENTRE);
    box.ShowModal();
}

bool HardwareDialog::Confirm(const std::string& caption, const std::string& text)
{
    wxMessageDialog box(this, ToWxString(text), ToWxString(caption), wxOK | wxCANCEL | wxCENTRE);
    return box.ShowModal() == wxID_OK;
}

bool HardwareDialog::AskName(const std::string& label, const std::string& preset, std::string& name)
{
    SingleLine input(this, wxID_ANY);
    input.SetLabelText(ToWxString(label));
    input.SetText(ToWxString(preset));
    // On cancel the caller's name stays untouched; it is written only together with a result of
    // true.
    if (input.ShowModal() != wxID_OK) return false;
    name = input.GetText().utf8_string();
    return true;
}

void HardwareDialog::CloseModule(ModuleId id)
{
    if (CorvaDriver* driver = TheDriver.load()) driver->CloseModule(id);
}

bool HardwareDialog::RunEstopTest()
{
    // One dialog object serves both phases, so what it keeps in its members lasts from the press
    // to the release. The release is asked for only after the press has passed, and a cancel in
    // either phase makes the whole test fail.
    EstopTestDialog test(this);
    bool ok = test.Test(true);
    if (ok) {
        std::this_thread::sleep_for(PhasePause);
        ok = test.Test(false);
    }
    LogMessage(LogUserWarning, "HardwareDialog: e-stop test %s", ok ? "passed" : "not passed");
    return ok;
}

void HardwareDialog::WarnTypeChange()
{
    wxMessageDialog box(this,
                        Tr("The type of hardware module has changed\nto a board with considerably more or less\ninput "
                           "and output pins. This means that some\nof the existing pin assignments could be lost.\nIt is "
                           "recommended to (re-)load a default\nconfiguration that matches the board.\nPlease go to File "
                           "- Import settings...\nand press the 'Defaults' button to check\nthe available options.\n"),
                        Tr("Hardware Type change"), wxOK | wxCENTRE);
    box.ShowModal();
}

// ---- Run ---------------------------------------------------------------------------------------

bool HardwareDialog::Run()
{
    // The commit runs after a cancel too, with saved false, because the configured modules may
    // have to be put back. primaryChanged_ is set only here, so GetSelection tells nothing new
    // before Run has returned. The return value is the commit's own verdict, so pressing "Save"
    // alone does not make it true.
    HardwareOutcome choice;
    choice.saved = ShowModal() == wxID_OK;
    choice.valid = selection_.IsValid();
    choice.demoTicked = selection_.IsDemoTicked();
    choice.inUse = selection_.InUse();
    const HardwareCommitResult result = CommitHardwareSelection(start_, choice, *this);
    primaryChanged_ = result.primaryChanged;
    return result.committed;
}

// ---- Handlers ----------------------------------------------------------------------------------

void HardwareDialog::OnDetectedSelect(wxCommandEvent&)
{
    selection_.SelectDetected(detectedList_->GetSelection());
    // A module is selected in one list at a time, so the highlight in the other list is removed.
    // ShowState then sets the buttons to suit the new selection.
    inUseList_->SetSelection(wxNOT_FOUND);
    ShowState();
}

void HardwareDialog::OnInUseSelect(wxCommandEvent&)
{
    selection_.SelectInUse(inUseList_->GetSelection());
    detectedList_->SetSelection(wxNOT_FOUND);
    ShowState();
}

void HardwareDialog::OnScanButton(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: HardwareScan");
    const int count = ScanNetwork();
    ShowState();
    // The advice on cables and drivers appears only when the operator asked for a scan and it
    // found nothing. The scan made by the constructor stays silent.
    if (count != 0) return;
    ShowDontAnoyMsgBox(
        Tr("No devices found. If you are sure that hardware modules are powered and\nconnected please also check:\n1. Is "
           "the right type of cable used? (crossover cable required if and only\n  if no switch/hub is used and the PC "
           "doesn't support auto-crossover)\n2. Is an anti-virus software installed? We strongly recommend NOT to "
           "use\n  any virus protection software because it often blocks network\n  communication and seriously "
           "degrades system performance.\n3. Is the correct driver for the network interface installed, activated "
           "and \n  NOT in power-down/standby mode? (green LED at the RJ45-socket stays off)"),
        Tr("Network problem"), NetworkProblemMsgId, wxOK, this);
}

bool HardwareDialog::OpenForAWhile(const ModuleInfoRecord& record, bool& openedHere)
{
    // Three cases follow. A free module is opened here, and if that works both results are true. A
    // module already connected is live but not opened here, so the caller must leave its link
    // alone. In any other state, or when opening fails or there is no driver, both are false.
    openedHere = false;
    CorvaDriver* driver = TheDriver.load();
    if (!driver) return false;
    if (record.linkState == NetworkBuffer::StatFree) openedHere = driver->OpenModule(record.moduleId, false);
    return openedHere || record.linkState == NetworkBuffer::StatConnected;
}

void HardwareDialog::OnIdentifyButton(wxCommandEvent&)
{
    const int index = selection_.DetectedSelection();
    if (index < 0) return;
    // A copy, because the message box below runs its own event loop and the record must stay the
    // same until the module is closed at the end.
    const ModuleInfoRecord record = selection_.Detected()[index];
    bool openedHere = false;
    const bool live = OpenForAWhile(record, openedHere);
    wxString text = Fill(Tr("Name: %s\nHardware: %s\nSoftware: %s\nMAC No: %s"),
                         {Text(record.name, sizeof record.name), Text(record.hardware, sizeof record.hardware),
                          Text(record.software, sizeof record.software), FormatMac(record.mac)});
    // The text is shown even for a module that could not be opened; only the blinking and the
    // sentence about it depend on a live link. identifying_ is set before the timer starts, so the
    // first tick already has its target.
    if (live) {
        identifying_ = record.moduleId;
        identifyTimer_.Start(IdentifyTickMs);
        text += Tr("\n\nModule can be identified by fast blinking.");
    }
    // A box of the toolkit's own drawing, so that the identification's timer runs while it
    // stands.
    wxGenericMessageDialog box(this, text, Tr("Identify Module"), wxOK);
    box.ShowModal();
    // The timer stops and identifying_ goes back to 0 before the module is closed, so that no tick
    // is sent over a closed link.
    if (live) identifyTimer_.Stop();
    identifying_ = 0;
    if (openedHere) CloseModule(record.moduleId);
}

void HardwareDialog::OnIdentifyTimer(wxTimerEvent&)
{
    // Runs every IdentifyTickMs, 100 ms, that is about ten times a second while the box stands.
    // The id 0 means that no module is being identified.
    if (CorvaDriver* driver = TheDriver.load(); driver && identifying_ != 0) driver->SendNop(identifying_);
}

void HardwareDialog::OnTestButton(wxCommandEvent&)
{
    const int index = selection_.DetectedSelection();
    if (index < 0) return;
    const ModuleInfoRecord record = selection_.Detected()[index];
    const int kind = GetModuleKind(record);
    // Leaves before the link is touched, so a module of a kind without a test dialog is never
    // opened. The last else below relies on this check: what is neither KindZemt3 nor KindZemt4
    // can only be KindPexlo there.
    if (kind != KindZemt3 && kind != KindZemt4 && kind != KindPexlo) return;
    bool openedHere = false;
    if (OpenForAWhile(record, openedHere)) {
        if (kind == KindZemt3) {
            TestZemt3Dialog test(this, wxID_ANY);
            test.RunTest(record.moduleId);
        } else if (kind == KindZemt4) {
            TestZemt4Dialog test(this, wxID_ANY);
            test.RunTest(record.moduleId);
        } else {
            TestPexloDialog test(this, wxID_ANY);
            test.RunTest(record.moduleId);
        }
    }
    // Each test dialog is gone by now, as its scope has ended, so none of them still uses the link
    // when it closes.
    if (openedHere) CloseModule(record.moduleId);
}

void HardwareDialog::OnUpdateButton(wxCommandEvent&)
{
    const int index = selection_.DetectedSelection();
    if (index < 0) return;
    // The update dialog gets a pointer to this copy, which therefore must be declared before it
    // and outlive it.
    ModuleInfoRecord record = selection_.Detected()[index];
    PodUpdate update(this);
    update.moduleInfo = &record;
    // Only a finished update calls for a new scan, since the module may then report other data
    // than the list shows. After any other result the lists stay as they are.
    if (update.ShowModal() == PodUpdate::UpdateDone) {
        ScanNetwork();
        ShowState();
    }
}

void HardwareDialog::OnRenameButton(wxCommandEvent&)
{
    // The selection calls in this and the following handlers change no control themselves, so
    // ShowState has to come after each of them.
    selection_.Rename();
    ShowState();
}

void HardwareDialog::OnConnectButton(wxCommandEvent&)
{
    selection_.Connect();
    ShowState();
}

void HardwareDialog::OnUpButton(wxCommandEvent&)
{
    selection_.MoveUp();
    ShowState();
}

void HardwareDialog::OnDownButton(wxCommandEvent&)
{
    selection_.MoveDown();
    ShowState();
}

void HardwareDialog::OnDisconnectButton(wxCommandEvent&)
{
    selection_.Disconnect();
    ShowState();
}

// The box already shows its new state, so the tick is only recorded. Nothing switches to demo mode
// until Run passes the tick on to the commit.
void HardwareDialog::OnDemoModeCheck(wxCommandEvent&) { selection_.SetDemoTicked(demo_->GetValue()); }
