#pragma once

#include <wx/app.h>

// The application object: starts the program and owns the main window.
class Corvanto2App : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(Corvanto2App);
