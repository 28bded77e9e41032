#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

class MessageList;

// The main window. It owns the operator message list (published as TheMessageList) with
// its mirrors on the other pages, and polls it every 40 ms so that lines added by worker
// threads reach the screen.
class Corvanto2Frame : public wxFrame {
public:
    explicit Corvanto2Frame(wxWindow* parent);
    ~Corvanto2Frame() override;

private:
    void OnTimer1(wxTimerEvent& event);

    MessageList* messageList_ = nullptr;
    wxTimer timer1_;
};
