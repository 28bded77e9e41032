#pragma once

#include <memory>
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "remotesupport/RemoteSupportClient.h"
#include "remotesupport/RemoteSupportSendThread.h"
#include "remotesupport/RemoteSupportSettings.h"

class wxButton;
class wxLed;
class wxStaticText;
class wxTextCtrl;

// The operator's window onto a remote-support session: it shows the PIN to read out to the
// technician, starts and ends the session, asks for more time and collects the errors.
// While a session runs it polls the service once a second, grabs the program's windows up to
// ten times a second (100 ms after the last grab ended) and hands each picture to the relay
// send thread, whose link plays the viewer's input and file exchange on this thread. Modeless; the main window makes it once
// and shows it again. When the service ends the session the streaming stops and the window
// goes idle. Destroying it ends the send thread and the client with it.
class RemoteSupportDialog : public wxDialog
{
public:
    RemoteSupportDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize);
    ~RemoteSupportDialog() override;

    nlohmann::json BuildClientInfo() const;
    bool SessionRunning() const { return sendThread_ != nullptr || PollTimer.IsRunning(); }
    // The relay link of the running session (null between sessions), for the tests.
    RemoteSupportSendThread* SendThread() const { return sendThread_.get(); }

    wxTimer PollTimer;
    wxTimer CaptureTimer;

private:
    void OnStartSession(wxCommandEvent& event);
    void OnStopSession(wxCommandEvent& event);
    void OnExtendSession(wxCommandEvent& event);
    void OnPollTimer(wxTimerEvent& event);
    void OnCaptureTimer(wxTimerEvent& event);
    void AppendMessage(const wxString& format, const std::string& error);
    // Ends the streaming and the session's timers, and shows the idle state.
    void EndSession();

    RemoteSupportSettings settings_;
    std::unique_ptr<RemoteSupportClient> client_;
    SupportSession session_;
    std::string moduleId_, moduleName_, moduleType_;
    std::unique_ptr<RemoteSupportSendThread> sendThread_;
    // Work handed to the GUI thread by the link checks this before it runs.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    wxStaticText* pinText_ = nullptr;
    wxLed* led_ = nullptr;
    wxButton* startButton_ = nullptr;
    wxButton* stopButton_ = nullptr;
    wxButton* extendButton_ = nullptr;
    wxTextCtrl* expiryField_ = nullptr;
    wxTextCtrl* messages_ = nullptr;
};
