#pragma once

// The launcher form of the milling wizards, "Milling Wizards": eight buttons with their
// captions, one per kind of milling job (face milling, inner and outer circle contour,
// inner and outer polygon contour, polygon pocket, drill list, drill figure), and Cancel.
// The form only presents the choices: no button starts a wizard, nothing is generated, and
// it ends with the Cancel id by Cancel or the close box. The pictures of the face-milling
// and circle buttons come from the resources ("Wizards/btnplanen.jpg",
// "Wizards/BtnKreisTasche.jpg"); a button whose picture is missing is a plain one, as
// the other six are. Nothing in the program opens it yet. GUI thread only.

#include "coregui/DialogBase.h"

class MillWizards : public DialogBase {
public:
    MillWizards(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
};
