#pragma once

#include <wx/app.h>

// The application object: starts the program and owns the main window.
class Corvanto2App : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

private:
    // Every idle event of the event loop is an idle step of the 3D view.
    void OnIdle(wxIdleEvent& event);
};

wxDECLARE_APP(Corvanto2App);
