#pragma once

// "Gerber Dispenser Import": the nine dispensing values of the Gerber filter as a plain
// form, one labelled text field per value. The filter fills the fields with its presets
// and reads them back after OK; the form checks nothing and keeps nothing.
//
// InstallGerberImportDialog makes the Gerber filter ask here. GUI thread only.

#include "coregui/DialogBase.h"
#include "import/Gerber_RS274X.h"

#include <array>

class wxTextCtrl;

class GERBER_Import : public DialogBase {
public:
    GERBER_Import(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
    ~GERBER_Import() override;

    // The fields' texts, in the order of the form, and back.
    void SetFields(const GerberFieldTexts& texts);
    GerberFieldTexts GetFields() const;

    // "PCB Height", "Needle Diameter", "Z-Heigth G1", "Z-Heigth G0", "Dispenser Dot Size",
    // "Dot Retract", "Dot Speed", "Approach", "Retract".
    std::array<wxTextCtrl*, 9> fields{};
};

// Installs the form as the Gerber filter's dialog step.
void InstallGerberImportDialog();
