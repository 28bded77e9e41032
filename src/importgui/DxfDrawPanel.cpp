/*
 * Lets the operator edit the contours of a read drawing one by one, with a list on the left and a
 * drawn preview beside it. Every edit goes through SegmentEdits straight into the PostProcessor
 * that the dialog only points to, so that object must outlive the dialog. Selecting a row stores
 * its layer and segment numbers in view_; the handlers and the preview then work from that pair,
 * not from the row. The list holds text copies of the contours, so it shows a changed model only
 * after Fill has run again. InstallSegmentEditor registers the dialog as the PostProcessor's
 * segment editor.
 */
#include "importgui/DxfDrawPanel.h"

#include "core/NumberFormat.h"
#include "coregui/myTextCtrl.h"
#include "import/SegmentEdits.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

wxString NumberText(double value) { return wxString::FromUTF8(DoubleToString(value, 9, true)); }

std::string FieldText(const wxTextCtrl* field) { return field->GetValue().utf8_string(); }

} // namespace

SegmentListCtrl::SegmentListCtrl(dxfDrawPanel* owner, wxWindowID id, const wxSize& size)
    : wxListCtrl(owner, id, wxDefaultPosition, size, wxLC_REPORT, wxDefaultValidator, "ID_LISTCTRL1"), owner_(owner)
{
    // Reads the contours through the owner, so the owner's entities_ must be set before the list
    // is created; dxfDrawPanel does that in its initializer list.
    Fill();
}

void SegmentListCtrl::Fill()
{
    // ClearAll drops the columns as well as the rows, which is why each refill inserts the
    // headings again. That also lets the fifth heading follow what ValueHeading returns for the
    // current post-processor.
    ClearAll();
    const PostProcessor& pp = owner_->Entities();
    const wxString headings[6] = {_("On"), _("Layername"), _("LayerNr."), _("Segment"),
                                  wxGetTranslation(SegmentEdits::ValueHeading(pp)), _("Feed")};
    const int widths[6] = {20, 100, 30, 30, 50, 50};
    for (int c = 0; c < 6; ++c) {
        InsertColumn(c, headings[c], wxLIST_FORMAT_LEFT);
        SetColumnWidth(c, widths[c]);
    }
    long row = 0;
    // Columns 2 and 3 carry the layer and segment numbers that GetSelectedSegment parses back, so
    // the cell order of SegmentEdits::Rows, the headings and that method have to change together.
    for (const SegmentEdits::Row& r : SegmentEdits::Rows(pp)) {
        InsertItem(row, wxString::FromUTF8(r.cells[0]));
        for (int c = 1; c < 6; ++c) SetItem(row, c, wxString::FromUTF8(r.cells[c]));
        ++row;
    }
}

// Turns the remembered row into the numbers SegmentEdits expects. On false both outputs are left
// as the caller set them.
bool SegmentListCtrl::GetSelectedSegment(int& layer, int& segment) const
{
    // The upper bound matters because Fill does not touch selectedRow: with row 8 remembered and a
    // refill that leaves 6 rows, 8 >= 6 and the answer is false.
    if (selectedRow < 0 || selectedRow >= GetItemCount()) return false;
    // The numbers come from the cell text, not from the row position: if row 4 shows "2" and "7",
    // the result is layer 2, segment 7.
    layer = StringToInt(GetItemText(selectedRow, 2).utf8_string());
    segment = StringToInt(GetItemText(selectedRow, 3).utf8_string());
    return true;
}

dxfDrawPanel::dxfDrawPanel(wxWindow* parent, PostProcessor& entities)
    : DialogBase(parent, wxString()), entities_(&entities)
{
    // Runs before the preview pane is created, so ResetView has to test preview_ before painting.
    ResetView();

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    // Three columns: the list side, the preview and a narrow spacer, with the buttons in the
    // second row. Only column 1 and row 0 grow, so extra window space goes to the preview.
    auto* grid = new wxFlexGridSizer(3);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(0);
    auto* left = new wxBoxSizer(wxVERTICAL);
    list_ = new SegmentListCtrl(this, NewControlId(), ConvertDialogToPixels(wxSize(100, 100)));
    left->Add(list_, 1, wxALL | wxEXPAND, 5);

    auto* values = new wxFlexGridSizer(2);
    enabled_ = new wxCheckBox(this, NewControlId(), _("Enabled"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_CHECKBOX1");
    auto* moveToEnd = new wxButton(this, NewControlId(), _("Move to end"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "ID_BUTTON1");
    auto* moveToFirst = new wxButton(this, NewControlId(), _("Move to first"), wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "ID_BUTTON2");
    ownValues_ = new wxCheckBox(this, NewControlId(), _("Own Values"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_CHECKBOX2");
    powerLabel_ = new wxStaticText(this, NewControlId(), _("Power"), wxDefaultPosition, wxDefaultSize, 0,
                                   "ID_STATICTEXT1");
    // wxTE_PROCESS_ENTER is what makes the field send wxEVT_TEXT_ENTER; without it the Enter
    // handlers bound below would not run.
    power_ = new myTextCtrl(this, NewControlId(), wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                            wxDefaultValidator, "ID_TEXTCTRL1");
    feedLabel_ = new wxStaticText(this, NewControlId(), _("Feed"), wxDefaultPosition, wxDefaultSize, 0,
                                  "ID_STATICTEXT2");
    feed_ = new myTextCtrl(this, NewControlId(), wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                           wxDefaultValidator, "ID_TEXTCTRL2");
    toolLabel_ = new wxStaticText(this, NewControlId(), _("Tool"), wxDefaultPosition, wxDefaultSize, 0,
                                  "ID_STATICTEXT3");
    tool_ = new myTextCtrl(this, NewControlId(), wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                           wxDefaultValidator, "ID_TEXTCTRL3");
    values->Add(enabled_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    values->Add(moveToEnd, 0, wxALL | wxEXPAND, 5);
    // Empty spacers fill a cell of the two-column sizer. Without this one "Move to first" would
    // slide under "Enabled" and every later label and field would change columns.
    values->AddSpacer(0);
    values->Add(moveToFirst, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);
    values->Add(ownValues_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    values->AddSpacer(0);
    values->Add(powerLabel_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    values->Add(power_, 0, wxALL | wxEXPAND, 5);
    values->Add(feedLabel_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    values->Add(feed_, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);
    values->Add(toolLabel_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    values->Add(tool_, 0, wxALL | wxEXPAND, 5);
    left->Add(values, 0, wxEXPAND);

    redrawOnRelease_ = new wxCheckBox(this, NewControlId(), _("deactivate Refresh"), wxDefaultPosition,
                                      wxDefaultSize, 0, wxDefaultValidator, "ID_CHECKBOX3");
    showDeleted_ = new wxCheckBox(this, NewControlId(), _("view deleted"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "ID_CHECKBOX4");
    auto* resetView = new wxButton(this, NewControlId(), _("Reset Pan/Zoom"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "ID_BUTTON3");
    auto* optimize = new wxButton(this, NewControlId(), _("Optimize Segments"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "ID_BUTTON4");
    optimize->SetToolTip(_("Be carefully on double lines"));
    left->Add(redrawOnRelease_, 0, wxALL, 5);
    left->Add(showDeleted_, 0, wxLEFT | wxRIGHT, 5);
    left->Add(resetView, 0, wxALL | wxEXPAND, 5);
    left->Add(optimize, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);

    auto* previewSizer = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(left, 1, wxEXPAND);
    grid->Add(previewSizer, 1, wxEXPAND);
    // This spacer gives the preview row a minimum height of 250 dialog units; the one after the
    // buttons gives the preview column a minimum width of 350.
    grid->Add(ConvertDialogToPixels(wxSize(13, 250)).x, ConvertDialogToPixels(wxSize(13, 250)).y);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK));
    buttons->Realize();
    grid->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);
    grid->Add(ConvertDialogToPixels(wxSize(350, 13)).x, ConvertDialogToPixels(wxSize(350, 13)).y);
    top->Add(grid, 1, wxEXPAND);

    // No contour is selected yet, so the value fields start disabled and empty.
    ShowValueFields(false);

    list_->Bind(wxEVT_LIST_ITEM_SELECTED, &dxfDrawPanel::OnSegmentSelected, this);
    enabled_->Bind(wxEVT_CHECKBOX, &dxfDrawPanel::OnEnabledClick, this);
    ownValues_->Bind(wxEVT_CHECKBOX, &dxfDrawPanel::OnOwnValuesClick, this);
    // Values are stored on the Enter event; no handler is bound here for leaving a field.
    power_->Bind(wxEVT_TEXT_ENTER, &dxfDrawPanel::OnPowerEnter, this);
    feed_->Bind(wxEVT_TEXT_ENTER, &dxfDrawPanel::OnFeedEnter, this);
    tool_->Bind(wxEVT_TEXT_ENTER, &dxfDrawPanel::OnToolEnter, this);
    redrawOnRelease_->Bind(wxEVT_CHECKBOX, &dxfDrawPanel::OnRedrawOnReleaseClick, this);
    showDeleted_->Bind(wxEVT_CHECKBOX, &dxfDrawPanel::OnShowDeletedClick, this);
    resetView->Bind(wxEVT_BUTTON, &dxfDrawPanel::OnResetViewClick, this);
    optimize->Bind(wxEVT_BUTTON, &dxfDrawPanel::OnOptimizeClick, this);
    moveToEnd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveClick(true); });
    moveToFirst->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveClick(false); });

    // The pane is added to a sizer that already sits in the grid, and before FinishLayout, so that
    // the final layout takes it into account.
    preview_ = new BasicDrawPane(this, this);
    previewSizer->Add(preview_, 1, wxEXPAND);
    FinishLayout(top);
}

// Left to the base class, the child pane would be deleted only after this class's members, view_
// among them, were gone.
dxfDrawPanel::~dxfDrawPanel()
{
    // The pane draws through this dialog: it goes first.
    preview_->Destroy();
}

void dxfDrawPanel::Render(wxDC& dc)
{
    DcPainter painter(dc);
    RenderContours(painter, *entities_, view_);
}

void dxfDrawPanel::ResetView()
{
    view_.Reset();
    if (view_.Drawn && preview_) preview_->PaintNow();
}

// Switching on reads the values of the contour in view_, so the selection must be stored there
// first. ChangeValue is used because, unlike SetValue, it sends no text event.
void dxfDrawPanel::ShowValueFields(bool on)
{
    for (wxWindow* w : {static_cast<wxWindow*>(powerLabel_), static_cast<wxWindow*>(feedLabel_),
                        static_cast<wxWindow*>(toolLabel_), static_cast<wxWindow*>(power_),
                        static_cast<wxWindow*>(feed_), static_cast<wxWindow*>(tool_)})
        w->Enable(on);
    if (!on) {
        power_->ChangeValue(wxString());
        feed_->ChangeValue(wxString());
        tool_->ChangeValue(wxString());
        return;
    }
    const SegmentEdits::OwnValues v =
        SegmentEdits::GetOwnValues(*entities_, view_.SelectedLayer, view_.SelectedSegment);
    power_->ChangeValue(NumberText(v.power));
    feed_->ChangeValue(NumberText(v.feed));
    tool_->ChangeValue(NumberText(v.tool));
}

void dxfDrawPanel::OnSegmentSelected(wxListEvent& event)
{
    list_->selectedRow = static_cast<int>(event.GetIndex());
    int layer = 0;
    int segment = 0;
    // The order counts: view_ is set before ShowValueFields reads the contour from it. A contour
    // that Find does not return leaves both boxes unticked and the value fields off.
    if (list_->GetSelectedSegment(layer, segment)) {
        view_.SelectedLayer = layer;
        view_.SelectedSegment = segment;
        const PPSegment* seg = SegmentEdits::Find(*entities_, layer, segment);
        enabled_->SetValue(seg && seg->Valid);
        ownValues_->SetValue(seg && seg->HasOwnTool);
        // A contour with own values shows them, so that Enter in a field keeps its value.
        ShowValueFields(ownValues_->GetValue());
    } else {
        view_.SelectedLayer = view_.SelectedSegment = 0;
    }
    preview_->PaintNow();
}

void dxfDrawPanel::OnEnabledClick(wxCommandEvent&)
{
    if (list_->selectedRow < 0) return;
    SegmentEdits::SetEnabled(*entities_, view_.SelectedLayer, view_.SelectedSegment, enabled_->GetValue());
    preview_->PaintNow();
    list_->Refresh();
}

void dxfDrawPanel::OnOwnValuesClick(wxCommandEvent&)
{
    if (list_->selectedRow < 0) return;
    // Stored before the fields are refreshed, because ShowValueFields reads the values back from
    // the post-processor.
    SegmentEdits::SetOwnValues(*entities_, view_.SelectedLayer, view_.SelectedSegment, ownValues_->GetValue());
    ShowValueFields(ownValues_->GetValue());
}

// Enter is consumed here: passed on, it would press the dialog's default button and end
// the editor.
void dxfDrawPanel::OnPowerEnter(wxCommandEvent&)
{
    // Passes the text as typed and leaves its conversion to SegmentEdits. No row check is needed
    // here: the fields are enabled only after a row has been selected. Enter moves the focus from
    // power to feed to tool and back to power.
    SegmentEdits::StorePower(*entities_, view_.SelectedLayer, view_.SelectedSegment, FieldText(power_));
    feed_->SetFocus();
}

void dxfDrawPanel::OnFeedEnter(wxCommandEvent&)
{
    SegmentEdits::StoreFeed(*entities_, view_.SelectedLayer, view_.SelectedSegment, FieldText(feed_));
    tool_->SetFocus();
}

void dxfDrawPanel::OnToolEnter(wxCommandEvent&)
{
    SegmentEdits::StoreTool(*entities_, view_.SelectedLayer, view_.SelectedSegment, FieldText(tool_));
    power_->SetFocus();
}

void dxfDrawPanel::OnRedrawOnReleaseClick(wxCommandEvent&) { view_.RedrawOnRelease = redrawOnRelease_->GetValue(); }

void dxfDrawPanel::OnShowDeletedClick(wxCommandEvent&)
{
    view_.ShowDeleted = showDeleted_->GetValue();
    preview_->PaintNow();
}

void dxfDrawPanel::OnResetViewClick(wxCommandEvent&) { ResetView(); }

void dxfDrawPanel::OnOptimizeClick(wxCommandEvent&)
{
    SegmentEdits::Optimize(*entities_);
    preview_->PaintNow();
    const int row = list_->selectedRow;
    // Optimizing works on the whole drawing, not on the selected contour, so all rows are rebuilt
    // from the post-processor.
    list_->Fill();
    list_->selectedRow = row;
}

void dxfDrawPanel::OnMoveClick(bool toEnd)
{
    if (list_->selectedRow < 0) return;
    if (toEnd)
        SegmentEdits::MoveToEnd(*entities_, view_.SelectedLayer, view_.SelectedSegment);
    else
        SegmentEdits::MoveToFirst(*entities_, view_.SelectedLayer, view_.SelectedSegment);
    // The click moved the focus to the button; this gives the keyboard back to the list.
    list_->SetFocus();
}

void InstallSegmentEditor()
{
    PostProcessor::SetSegmentEditor([](wxWindow* parent, PostProcessor& entities) {
        dxfDrawPanel editor(parent, entities);
        // The result of ShowModal is not used: the edits are already in the post-processor when
        // the dialog closes.
        editor.ShowModal();
    });
}
