/*
 * Keeps each item's marks in the tree control itself: the state picture number holds checked and
 * enabled, and the text colour holds the partial mark. The setters write these and the getters
 * read them back, so there is no second record to keep in step. A click on a box or the space bar
 * goes through Toggle, which alone sends the choice event; changes made through the public setters
 * send none.
 */
#include "widgets/wxCheckTree.h"

#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/settings.h>

wxDEFINE_EVENT(wxEVT_CHECKTREE_CHOICE, wxTreeEvent);

wxCheckTree::wxCheckTree(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxString& name)
    : wxTreeCtrl(parent, id, pos, size, style, wxDefaultValidator, name)
{
    MakePictures();
    Bind(wxEVT_LEFT_DOWN, &wxCheckTree::OnLeftDown, this);
    Bind(wxEVT_TREE_KEY_DOWN, &wxCheckTree::OnKeyDown, this);
}

void wxCheckTree::MakePictures()
{
    const wxSize box = wxRendererNative::Get().GetCheckBoxSize(this);
    boxSize_ = std::max(box.GetWidth(), box.GetHeight());
    auto* pictures = new wxImageList(boxSize_, boxSize_, true, 4);
    // The order must match the Picture enum, since a picture's index in the list is the item's
    // state: the third entry, checked and enabled, gets index 2, PictureChecked.
    const int flags[] = {0, wxCONTROL_DISABLED, wxCONTROL_CHECKED, wxCONTROL_CHECKED | wxCONTROL_DISABLED};
    for (int f : flags) {
        wxBitmap bitmap(boxSize_, boxSize_);
        {
            // The inner scope ends this DC before the bitmap is added to the list, as a bitmap
            // should not be used while still selected into a DC.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(wxBrush(GetBackgroundColour().IsOk() ? GetBackgroundColour()
                                                                   : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
            dc.Clear();
            wxRendererNative::Get().DrawCheckBox(this, dc, wxRect(0, 0, boxSize_, boxSize_), f);
        }
        pictures->Add(bitmap);
    }
    AssignStateImageList(pictures);
}

void wxCheckTree::SetPicture(const wxTreeItemId& item, bool checked, bool enabled)
{
    const int picture = checked ? (enabled ? PictureChecked : PictureCheckedDisabled)
                                : (enabled ? PictureUnchecked : PictureUncheckedDisabled);
    SetItemState(item, picture);
}

void wxCheckTree::SetItemChecked(const wxTreeItemId& item, bool checked)
{
    SetItemCheckState(item, checked, false);
}

void wxCheckTree::SetItemCheckState(const wxTreeItemId& item, bool checked, bool partial)
{
    if (!item.IsOk()) return;
    const bool enabled = IsItemEnabled(item);
    SetPicture(item, checked || partial, enabled);
    if (partial)
        SetItemTextColour(item, PartialColour());
    else
        SetItemTextColour(item, enabled ? wxNullColour : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
}

void wxCheckTree::EnableItem(const wxTreeItemId& item, bool enable)
{
    if (!item.IsOk()) return;
    const bool checked = IsItemChecked(item);
    const bool partial = IsItemPartial(item);
    SetPicture(item, checked, enable);
    // A partial item keeps its red text, because the colour is the only place its mark is stored.
    if (!partial) SetItemTextColour(item, enable ? wxNullColour : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
}

int wxCheckTree::GetItemCheckState(const wxTreeItemId& item) const
{
    if (!item.IsOk()) return Unchecked;
    // Translates pictures 2 and 3 to states 4 and 5, which puts the checked ones above 3. An item
    // whose state was never set falls to the default.
    switch (GetItemState(item)) {
    case PictureUncheckedDisabled: return UncheckedDisabled;
    case PictureChecked: return Checked;
    case PictureCheckedDisabled: return CheckedDisabled;
    default: return Unchecked;
    }
}

bool wxCheckTree::IsItemEnabled(const wxTreeItemId& item) const
{
    const int state = GetItemState(item);
    return state != PictureUncheckedDisabled && state != PictureCheckedDisabled;
}

bool wxCheckTree::IsItemPartial(const wxTreeItemId& item) const
{
    return item.IsOk() && GetItemTextColour(item) == PartialColour();
}

// Works back from the label's rectangle: with a 16 pixel box and a label at left 60, top 20,
// height 20, the box starts at 42, 22.
bool wxCheckTree::GetCheckBoxRect(const wxTreeItemId& item, wxRect& rect) const
{
    wxRect label;
    if (!item.IsOk() || !GetBoundingRect(item, label, true)) return false;
    // The state picture stands just left of the label, centred on its line.
    rect = wxRect(label.GetLeft() - boxSize_ - 2, label.GetTop() + (label.GetHeight() - boxSize_) / 2, boxSize_,
                  boxSize_);
    return true;
}

void wxCheckTree::Toggle(const wxTreeItemId& item)
{
    if (!item.IsOk() || !IsItemEnabled(item)) return;
    // A partial item counts as checked, so toggling it unchecks it and clears the mark.
    SetItemCheckState(item, !IsItemChecked(item), false);
    wxTreeEvent event(wxEVT_CHECKTREE_CHOICE, this, item);
    ProcessWindowEvent(event);
}

void wxCheckTree::OnLeftDown(wxMouseEvent& event)
{
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    // Returning without Skip keeps the click from the tree's own handling.
    if (item.IsOk() && (flags & wxTREE_HITTEST_ONITEMSTATEICON)) {
        Toggle(item);
        return;
    }
    event.Skip();
}

void wxCheckTree::OnKeyDown(wxTreeEvent& event)
{
    if (event.GetKeyCode() == WXK_SPACE) {
        Toggle(GetSelection());
        return;
    }
    event.Skip();
}
