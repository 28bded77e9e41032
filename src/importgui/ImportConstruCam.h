#pragma once

// "ConstruCam Import Filter": how the F and S words of a program that ConstruCAM-3D wrote
// for another controller are taken when it is loaded. F is left, converted from mm/s to
// mm/min (the default) or replaced by a constant feed; S is left or replaced by a constant
// speed. The two fields start from the general settings DefaultFeed and DefaultRPM and
// are brought into their ranges on OK, as on leaving them, so a text that is no number
// never becomes a constant of 0. Every showing starts from these initial choices.
//
// InstallConstruCamOptionsDialog makes the program load's ConstruCAM pre-filter ask here.
// GUI thread only.

#include "coregui/DialogBase.h"

class wxRadioButton;
class wxTextCtrl;
struct ConstruCamChoice;

class ImportConstruCam : public DialogBase {
public:
    ImportConstruCam(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);
    ~ImportConstruCam() override;

    // The choices and the fields' texts, as the pre-filter takes them.
    void ReadChoice(ConstruCamChoice& choice) const;

    wxRadioButton* leaveF = nullptr;
    wxRadioButton* convertF = nullptr;
    wxRadioButton* constantF = nullptr;
    wxTextCtrl* feed = nullptr;
    wxRadioButton* leaveS = nullptr;
    wxRadioButton* constantS = nullptr;
    wxTextCtrl* speed = nullptr;

protected:
    void ReadValues() override;
};

// Installs the options dialog as the ConstruCAM pre-filter's question.
void InstallConstruCamOptionsDialog();
