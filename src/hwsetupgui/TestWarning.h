#pragma once

// "Warning": the notice for a release whose trajectory planner was largely rewritten and
// is untested, with the precautions to take. Nothing shows it yet; shown modally it
// answers OK or Cancel. GUI thread only.

#include "coregui/DialogBase.h"

class TestWarning : public DialogBase {
public:
    explicit TestWarning(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize);
};
