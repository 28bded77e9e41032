#pragma once

// The segment editor: lists every contour of the active layers of a post-processor and
// draws them in a preview, with the selected one highlighted. The operator switches a
// contour off, gives one its own depth (or power), feed and tool, moves one to the end or
// the front of its layer's cutting order, joins touching contours, and pans and zooms the
// preview. Every change goes into the entity set at once (SegmentEdits.h); there is no
// cancel. PostProcessor::EditSegments opens it once InstallSegmentEditor has run.
// GUI thread only.

#include "coregui/DialogBase.h"
#include "import/ContourPreview.h"
#include "import/PostProcessor.h"
#include "importgui/BasicDrawPane.h"

#include <wx/listctrl.h>

class wxButton;
class wxCheckBox;
class wxStaticText;
class myTextCtrl;
class dxfDrawPanel;

// The list of the editor: one row per contour of the active layers.
class SegmentListCtrl : public wxListCtrl {
public:
    SegmentListCtrl(dxfDrawPanel* owner, wxWindowID id, const wxSize& size);
    // Rebuilds the columns and rows from the owner's entity set.
    void Fill();
    // The layer and segment of the row of the latest selection; false before one.
    bool GetSelectedSegment(int& layer, int& segment) const;
    int selectedRow = -1;

private:
    dxfDrawPanel* owner_;
};

class dxfDrawPanel : public DialogBase, public PreviewOwner {
public:
    dxfDrawPanel(wxWindow* parent, PostProcessor& entities);
    ~dxfDrawPanel() override;

    PostProcessor& Entities() { return *entities_; }
    PreviewView& View() override { return view_; }
    void Render(wxDC& dc) override;
    // Offsets 0 and zoom 1; repainted once the preview has been drawn.
    void ResetView();

    // For the tests: the controls and the preview.
    SegmentListCtrl* List() const { return list_; }
    BasicDrawPane* Preview() const { return preview_; }

private:
    void OnSegmentSelected(wxListEvent& event);
    void OnEnabledClick(wxCommandEvent& event);
    void OnOwnValuesClick(wxCommandEvent& event);
    void OnPowerEnter(wxCommandEvent& event);
    void OnFeedEnter(wxCommandEvent& event);
    void OnToolEnter(wxCommandEvent& event);
    void OnRedrawOnReleaseClick(wxCommandEvent& event);
    void OnShowDeletedClick(wxCommandEvent& event);
    void OnResetViewClick(wxCommandEvent& event);
    void OnOptimizeClick(wxCommandEvent& event);
    void OnMoveClick(bool toEnd);
    // The labels and value fields on or off; filled with the contour's values when on.
    void ShowValueFields(bool on);

    PostProcessor* entities_;
    PreviewView view_;
    BasicDrawPane* preview_ = nullptr;
    SegmentListCtrl* list_ = nullptr;
    wxCheckBox* enabled_ = nullptr;
    wxCheckBox* ownValues_ = nullptr;
    wxCheckBox* redrawOnRelease_ = nullptr;
    wxCheckBox* showDeleted_ = nullptr;
    myTextCtrl* power_ = nullptr;
    myTextCtrl* feed_ = nullptr;
    myTextCtrl* tool_ = nullptr;
    wxStaticText* powerLabel_ = nullptr;
    wxStaticText* feedLabel_ = nullptr;
    wxStaticText* toolLabel_ = nullptr;
};

// Makes PostProcessor::EditSegments open the segment editor modally.
void InstallSegmentEditor();
