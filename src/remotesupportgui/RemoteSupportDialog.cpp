/*
 * Runs a support session from one dialog. OnStartSession opens the session at the service through
 * client_, shows the PIN and starts a send thread for the relay. From then on two timers drive the
 * work on the GUI thread: one polls the service, the other grabs the windows and passes the
 * picture to the send thread. What the viewer sends comes back through handlers that only post to
 * the GUI thread. EndSession takes all this down, whether the operator or the service ended the
 * session.
 */
#include "remotesupportgui/RemoteSupportDialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "core/CustomerData.h"
#include "core/GeneralConfig.h"
#include "core/ParaFile.h"
#include "io/IoMapping.h"
#include "io/ModuleIdentity.h"
#include "remotesupportgui/DesktopAccess.h"
#include "remotesupportgui/RemoteFileTransfer.h"
#include "widgets/wxLed.h"

namespace
{
// The pause between the end of one grab of the windows and the next.
constexpr int CaptureIntervalMs = 100;

// Runs `work` later on the GUI thread unless the dialog is gone by then.
template <typename F> void OnGuiThread(const std::shared_ptr<bool>& alive, F work)
{
    // Without an application object there is no event queue to post to, so the work is dropped.
    if (!wxTheApp)
        return;
    // The queued call holds a weak pointer only, so waiting in the queue does not prolong the
    // flag's life.
    std::weak_ptr<bool> weak = alive;
    wxTheApp->CallAfter([weak, work = std::move(work)]() mutable {
        if (weak.lock())
            work();
    });
}
} // namespace

RemoteSupportDialog::RemoteSupportDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Remote Support Session"), pos, size, wxDEFAULT_DIALOG_STYLE, "id")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row1 = new wxBoxSizer(wxHORIZONTAL);
    row1->Add(new wxStaticText(this, wxID_ANY, _("Pin-Code:"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2"),
              0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Fit below measures the dialog with this placeholder, which leaves room for a PIN of similar
    // width; the constructor clears it afterwards.
    pinText_ = new wxStaticText(this, wxID_ANY, "XXXXXX", wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT3");
    pinText_->SetFont(wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    row1->Add(pinText_, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(row1, 0, wxALL | wxEXPAND, 5);

    auto* row2 = new wxBoxSizer(wxHORIZONTAL);
    led_ = new wxLed(this, wxID_ANY, wxColour(255, 0, 0), wxColour(0, 255, 0), wxColour(255, 255, 0));
    row2->Add(led_, 0, wxALL | wxALIGN_CENTER_VERTICAL | wxSHAPED, 5);
    startButton_ = new wxButton(this, wxID_ANY, _("Session starten"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_BUTTON1");
    startButton_->SetDefault();
    row2->Add(startButton_, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    stopButton_ = new wxButton(this, wxID_ANY, _("Session beenden"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_BUTTON2");
    row2->Add(stopButton_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(row2, 0, wxALL | wxEXPAND, 5);

    auto* row3 = new wxBoxSizer(wxHORIZONTAL);
    row3->Add(new wxStaticText(this, wxID_ANY, _("Time remaining:"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1"),
              0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    expiryField_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "ID_TEXTCTRL1");
    expiryField_->Disable();
    row3->Add(expiryField_, 1, wxALL | wxEXPAND, 5);
    extendButton_ = new wxButton(this, wxID_ANY, _("+30min"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ID_BUTTON3");
    row3->Add(extendButton_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(row3, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    auto* row4 = new wxBoxSizer(wxVERTICAL);
    row4->Add(new wxStaticText(this, wxID_ANY, _("Message window:"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT4"),
              0, wxALL, 5);
    messages_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 100),
                               wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "ID_TEXTCTRL2");
    row4->Add(messages_, 1, wxALL | wxEXPAND, 5);
    top->Add(row4, 1, wxALL | wxEXPAND, 5);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    PollTimer.SetOwner(this);
    CaptureTimer.SetOwner(this);

    startButton_->Bind(wxEVT_BUTTON, &RemoteSupportDialog::OnStartSession, this);
    stopButton_->Bind(wxEVT_BUTTON, &RemoteSupportDialog::OnStopSession, this);
    extendButton_->Bind(wxEVT_BUTTON, &RemoteSupportDialog::OnExtendSession, this);
    // Both timers report to this dialog with the same event type; the id tells them apart.
    Bind(wxEVT_TIMER, &RemoteSupportDialog::OnPollTimer, this, PollTimer.GetId());
    Bind(wxEVT_TIMER, &RemoteSupportDialog::OnCaptureTimer, this, CaptureTimer.GetId());

    // The idle state, in which only a start is possible; EndSession returns to it.
    stopButton_->Disable();
    extendButton_->Disable();
    pinText_->SetLabel(wxEmptyString);
    led_->SwitchOff();
    led_->Disable();

    settings_ = ReadRemoteSupportSettings(GuiSettingsFile);
    RemoteSupportClientConfig config;
    config.BaseUrl = settings_.BaseUrl;
    config.TimeoutMs = 15000;
    config.VerifyCertificates = settings_.VerifyCertificates;
    config.CaFile = settings_.CaFile;

    moduleType_ = "no Hardware connected";
    const IoModule* module = TheIoMapping.GetPrimaryModule();
    if (module && module->GetMac().valid)
    {
        ModuleInfoRecord info;
        if (module->GetModuleInfo(info))
        {
            moduleId_ = GetModuleIdText(info);
            moduleName_ = GetModuleLabel(info);
            moduleType_ = GetModuleTypeText(info);
        }
    }
    else
    {
        // Without a module that has a valid MAC, the customer data supplies id and name, while the
        // type keeps the text set above.
        const CustomerData customer = ReadCustomerData();
        moduleId_ = customer.moduleId;
        moduleName_ = customer.moduleName;
    }
    // Created after the module fields are filled, since BuildClientInfo reads them. The callback
    // holds a plain this, so the client must not outlive the dialog.
    client_ = std::make_unique<RemoteSupportClient>(config, [this] { return BuildClientInfo(); });

    wxMessageBox(_(wxString::FromUTF8("Remotesupport ist eine Beta-Version für reine Testzwecke.\nUm Remote-Support zu "
                                      "erhalten, müssen Sie im Besitz\neines Remote-Support-Vertrages sein.")),
                 wxMessageBoxCaptionStr, wxOK | wxCENTRE);
}

RemoteSupportDialog::~RemoteSupportDialog()
{
    // The relay handlers hold shares of this flag too, so it expires only when they have gone with
    // the send thread. Queued work cannot run in between, as the destructor occupies the GUI
    // thread.
    alive_.reset();
    PollTimer.Stop();
    CaptureTimer.Stop();
    if (sendThread_)
        sendThread_->Stop();
    sendThread_.reset();
    if (client_)
        client_->Stop();
    client_.reset();
}

nlohmann::json RemoteSupportDialog::BuildClientInfo() const
{
    // Asked for at each call, whereas the module fields stay as the constructor found them.
    const CustomerData customer = ReadCustomerData();
    auto text = [](const std::string& s) { return DecodeUtf8Body(s); };
    return nlohmann::json{
        {"corvanto_version", text(ProgramVersion)}, {"main_modul_id", text(moduleId_)},
        {"main_modul_Name", text(moduleName_)},     {"main_modul_Type", text(moduleType_)},
        {"Client_Name", text(customer.name)},       {"Client_Address", text(customer.address)},
        {"Client_Email", text(customer.email)},     {"Brandnames", text(customer.brandNames)},
    };
}

void RemoteSupportDialog::AppendMessage(const wxString& format, const std::string& error)
{
    messages_->AppendText(wxString::Format(format, wxString::FromUTF8(error)));
}

void RemoteSupportDialog::OnStartSession(wxCommandEvent&)
{
    std::string error;
    // The display check comes first, so without a display no session is opened at the service.
    if (!HasXDisplay(error) || !client_->Start(session_, error))
    {
        AppendMessage(_("Remote start failed: %s"), error);
        return;
    }
    pinText_->SetLabel(wxString::FromUTF8(session_.Pin));
    startButton_->Disable();
    stopButton_->Enable();
    extendButton_->Enable();
    messages_->Clear();
    expiryField_->SetValue(wxString::FromUTF8(session_.ExpiresAtUtc));
    PollTimer.Start(1000);
    led_->Enable();
    led_->SwitchOff();
    // One shot only, as OnCaptureTimer starts it again itself. Its event is handled after this
    // method has returned, when sendThread_ is already set.
    CaptureTimer.StartOnce(CaptureIntervalMs);
    Layout();

    ParsedBaseUrl url;
    std::string ignored;
    ParseBaseUrl(settings_.BaseUrl, url, ignored);
    const std::string relayHost = settings_.RelayHost.empty() ? url.Host : settings_.RelayHost;
    // The handlers capture this copy and not the dialog, so a late call from the relay touches no
    // dialog member.
    const std::shared_ptr<bool> alive = alive_;
    RelayClient::Handlers handlers;
    handlers.Input = [alive](const InputRecord& record, const RelayClient::Rect& origin) {
        OnGuiThread(alive, [record, origin] { InjectInput(record, origin); });
    };
    // The link travels as a weak pointer, so a request waiting in the queue does not keep a closed
    // connection alive.
    handlers.FileRequest = [alive](std::weak_ptr<RelayClient> link) {
        OnGuiThread(alive, [link] { SendFileToViewer(link); });
    };
    handlers.FileReceived = [alive](FileRecord file) {
        OnGuiThread(alive, [file = std::move(file)] { SaveFileFromViewer(file); });
    };
    // The PIN is passed as the token and the session id as the machineId.
    sendThread_ = std::make_unique<RemoteSupportSendThread>(relayHost, settings_.RelayPort, session_.Pin,
                                                            session_.SessionId, settings_.CaFile, handlers);
    if (!sendThread_->Start(error))
    {
        sendThread_.reset();
        AppendMessage(_("Remote start failed: %s"), error);
    }
}

void RemoteSupportDialog::EndSession()
{
    wxBusyCursor busy;
    // The grabs stop first, then the thread that sends them, then the session at the service, so
    // no step uses something already gone.
    CaptureTimer.Stop();
    if (sendThread_)
        sendThread_->Stop();
    sendThread_.reset();
    client_->Stop();
    startButton_->Enable();
    stopButton_->Disable();
    extendButton_->Disable();
    messages_->Clear();
    pinText_->SetLabel(wxEmptyString);
    expiryField_->Clear();
    PollTimer.Stop();
    led_->Disable();
}

void RemoteSupportDialog::OnStopSession(wxCommandEvent&)
{
    // The dialog is then hidden, not destroyed, so it can start a further session.
    EndSession();
    Hide();
}

void RemoteSupportDialog::OnExtendSession(wxCommandEvent&)
{
    std::string error;
    if (!client_->Extend(error))
        AppendMessage(_("Extend failed: %s"), error);
}

void RemoteSupportDialog::OnPollTimer(wxTimerEvent&)
{
    // A tick already queued when the session ended would otherwise poll a stopped client.
    if (!client_->IsRunning())
        return;
    bool hasCommand = false;
    RemoteCommand command;
    std::string error;
    // A failed poll only adds a line; the timer keeps running and tries again a second later.
    // After a successful one IsRunning is asked again, as the poll itself may have learned of the
    // end.
    if (!client_->Poll(hasCommand, command, error))
        AppendMessage(_("Poll error: %s"), error);
    else if (!client_->IsRunning())
    {
        // The service ended the session: stop streaming and go idle.
        EndSession();
        // Comes after EndSession, which clears the messages. The empty text fills the %s in the
        // format.
        AppendMessage(_("Session ended by the service%s"), "");
    }
}

void RemoteSupportDialog::OnCaptureTimer(wxTimerEvent&)
{
    // Returning without a new start ends the chain of grabs; OnStartSession begins it anew.
    if (!sendThread_)
        return;
    std::vector<RawImage> items;
    std::string error;
    // With no window to show nothing is submitted, but the timer still starts again. Composing
    // happens here and compressing on the send thread, which spares the GUI thread that work.
    if (GrabProgramWindows(items, error) && !items.empty())
        sendThread_->SubmitComposite(ComposeImages(items));
    // The next grab comes an interval after this one has ended, not at a fixed rate: on a
    // busy machine a grab takes longer than the interval, the timer would be due again at
    // once after each, and the toolkit's idle work (the viewer's input among it) would never
    // run.
    CaptureTimer.StartOnce(CaptureIntervalMs);
}
