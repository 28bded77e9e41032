#pragma once

// The hot-wire cutting dialog "Hotwire cutting cam", which the drawing import opens in
// place of the import filters on a foam cutter (ShowHotwireDialog). The operator chooses a
// contour file for the east side of the workpiece and, if wanted, one for the west side
// (DXF or ".dat"), and fills in the sides' scale, offsets, rotation and hide switches and
// the workpiece's position and length, beside the preview of the dialog's entity set,
// which pans and zooms. A chosen file goes to the loader of its type with the side's
// name; the loaders take nothing in yet, nothing reads the other values, and OK and
// Cancel both end the dialog without a program. The dialog owns its cut (HotwireCut.h)
// and with it the post-processor that the preview draws; both go with the dialog.
// GUI thread only.

#include "cam/HotwireCut.h"
#include "coregui/DialogBase.h"
#include "import/ContourPreview.h"
#include "importgui/BasicDrawPane.h"

#include <string>

class wxButton;
class wxFileDialog;
class wxRadioBox;
class wxStaticText;

// The contour preview under the name the hot-wire dialog knows it by: one implementation.
using BasicDrawPanel = BasicDrawPane;

class HotwireDialog : public DialogBase, public PreviewOwner {
public:
    // The position and size are not used: the dialog takes the default position and a
    // client area of 800 x 500.
    HotwireDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
    ~HotwireDialog() override;

    // The contour loaders, one per file type, with the side's name ("East" or "West");
    // the path is the side's in the cut. They take no contour in yet and return 0.
    int LoadDxfContour(const std::string& side);
    int LoadDatContour(const std::string& side);

    PreviewView& View() override { return view_; }
    void Render(wxDC& dc) override;
    // Offsets 0 and zoom 1; repainted once the preview has been drawn.
    void ResetView();

    // For the tests: the cut and the preview.
    HotwireCut& Cut() { return cut_; }
    BasicDrawPanel* Preview() const { return preview_; }

private:
    void OnEastOpenFile(wxCommandEvent& event);
    void OnWestFileType(wxCommandEvent& event);
    void OnWestOpenFile(wxCommandEvent& event);
    // Runs the shared file dialog for the side (whose choice has begun) and shows and
    // loads what was chosen.
    void ChooseFile(HotwireSide& side, wxStaticText* label);

    BasicDrawPanel* preview_ = nullptr;
    PreviewView view_;
    HotwireCut cut_;
    wxRadioBox* eastType_ = nullptr;
    wxRadioBox* westType_ = nullptr;
    wxButton* westOpen_ = nullptr;
    wxStaticText* eastName_ = nullptr;
    wxStaticText* westName_ = nullptr;
    wxFileDialog* fileDialog_ = nullptr;
};

// Opens the hot-wire cutting dialog modally on `parent` (the main window's drawing import
// on a foam cutter) and destroys it afterwards; nothing is loaded, whichever way it ends.
void ShowHotwireDialog(wxWindow* parent);
