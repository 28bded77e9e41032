#pragma once

// The input form of the face-milling wizard, "Wizard Planen": the picture of the job
// ("Wizards/planen.jpg" of the resources; an empty frame when it is missing) beside the
// fields that describe it (overlap, tool, workpiece length and width, two X offsets, the
// work offset to use) and "Create Code". The form is a form only: no control reacts,
// nothing reads the values, no program is made; OK ends it with the OK id, Cancel and the
// close box with the Cancel id. Nothing in the program opens it yet. GUI thread only.

#include "coregui/DialogBase.h"

class WizPlanen : public DialogBase {
public:
    WizPlanen(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
};
