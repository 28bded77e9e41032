#pragma once

// "DXF-Import Settings": the first dialog of every DXF conversion. It shows the drawing
// about to be converted, how many layers it holds, the unit it is taken in and the size of
// the result, and lets the operator go on with
// "Start conversation" (the stored settings) or "Setup Importfilter" (the DXF import
// dialog first; enabled only for a user with the right to set up the filter). Both end the
// dialog with OK and setupRequested tells them apart; the close box cancels. The dialog
// reads no file and changes no setting. GUI thread only.

#include "coregui/DialogBase.h"

#include <string>

class wxButton;
class wxStaticText;
class wxTextCtrl;

class ImportSetup : public DialogBase {
public:
    ImportSetup(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~ImportSetup() override;

    // The drawing's full path and its number of layers.
    void SetDrawing(const std::string& path, int layerCount);
    // The unit the conversion takes (whether the drawing declared it) and the size of the
    // result in millimetres, as the operator is told them.
    void SetResult(const std::string& unitText, const std::string& sizeText);
    // "Setup Importfilter" on or off (the owner's rights rule).
    void EnableSetup(bool on);

    // True once "Setup Importfilter" ended the dialog.
    bool setupRequested = false;

    wxTextCtrl* fileName = nullptr;
    wxStaticText* layerCount = nullptr;
    wxStaticText* drawingUnit = nullptr;
    wxStaticText* resultSize = nullptr;
    wxButton* setupButton = nullptr;
    wxButton* startButton = nullptr;

private:
    void OnSetupClick(wxCommandEvent& event);
    void OnStartClick(wxCommandEvent& event);
};
