#pragma once

// A tree whose items carry check boxes. Clicking an item's box, or pressing the space bar
// on the selected item, toggles it and sends wxEVT_CHECKTREE_CHOICE with the item (the
// state has changed by then); a disabled item is shown greyed and does not toggle. Beside
// checked and unchecked an item can carry a partial mark: some of what lies below it is
// checked; it is shown checked, with red text. The user dialog shows the rights of a user
// in one. GUI thread only.

#include <wx/treectrl.h>

wxDECLARE_EVENT(wxEVT_CHECKTREE_CHOICE, wxTreeEvent);

class wxCheckTree : public wxTreeCtrl {
public:
    // An item's state: a number above 3 means checked.
    enum CheckState : int {
        Unchecked = 0,
        UncheckedDisabled = 1,
        Checked = 4,
        CheckedDisabled = 5,
    };

    wxCheckTree(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT,
                const wxString& name = "wxCheckTree");

    // Items are added with the tree's AddRoot and AppendItem; they start unchecked and
    // enabled.
    void SetItemChecked(const wxTreeItemId& item, bool checked);
    // The check state with the partial mark (shown checked, with red text).
    void SetItemCheckState(const wxTreeItemId& item, bool checked, bool partial);
    void EnableItem(const wxTreeItemId& item, bool enable);

    int GetItemCheckState(const wxTreeItemId& item) const;
    bool IsItemChecked(const wxTreeItemId& item) const { return GetItemCheckState(item) > 3; }
    bool IsItemEnabled(const wxTreeItemId& item) const;
    bool IsItemPartial(const wxTreeItemId& item) const;
    // Where the item's check box is, in the tree's client coordinates; false while the item
    // is not shown.
    bool GetCheckBoxRect(const wxTreeItemId& item, wxRect& rect) const;

    // The text colour of partial items.
    static wxColour PartialColour() { return *wxRED; }

private:
    enum Picture : int { PictureUnchecked, PictureUncheckedDisabled, PictureChecked, PictureCheckedDisabled };

    void MakePictures();
    void SetPicture(const wxTreeItemId& item, bool checked, bool enabled);
    void Toggle(const wxTreeItemId& item);
    void OnLeftDown(wxMouseEvent& event);
    void OnKeyDown(wxTreeEvent& event);

    int boxSize_ = 16;
};
