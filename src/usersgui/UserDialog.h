#pragma once

// The user dialog: the list of all users with four buttons (change the password, rename,
// copy, delete the selected user) and, below, the selected user's rights as a tree of
// check boxes. It only shows the user management's state and hands the operator's
// actions back to it: the rules (who may change whom, the names, the passwords) and the
// rights tree's model live there. Every change except the rights is saved at once; the
// rights of a user are stored when another user is chosen (after a question) or the
// dialog ends with "Save"; Cancel and the close box drop them. GUI thread only.

#include "coregui/DialogBase.h"

#include <wx/treebase.h>

#include <vector>

class UserManagement;
class wxButton;
class wxCheckTree;
class wxListBox;
class wxTreeEvent;

class UserDialog : public DialogBase {
public:
    UserDialog(wxWindow* parent, UserManagement& users, wxWindowID id = wxID_ANY,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    wxListBox* GetUserList() const { return list_; }
    wxCheckTree* GetRightsTree() const { return tree_; }
    wxButton* GetChangePasswordButton() const { return changePassword_; }
    wxButton* GetRenameButton() const { return rename_; }
    wxButton* GetCopyButton() const { return copy_; }
    wxButton* GetDeleteButton() const { return delete_; }
    // The tree item of a right; an invalid item when the tree does not show it.
    wxTreeItemId FindItem(int rightId) const;

private:
    void OnUserSelected(wxCommandEvent& event);
    void OnChangePassword(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnCopyUser(wxCommandEvent& event);
    void OnDeleteUser(wxCommandEvent& event);
    void OnTreeCheck(wxTreeEvent& event);

    // The names of the users, the selected one chosen.
    void RefreshUserList();
    // The tree of the selected user's rights, built anew.
    void FillRightsTree();
    // The checks and partial marks of the tree, from the model.
    void RefreshTreeStates();
    void UpdateButtons();
    int FindNodeByItem(const wxTreeItemId& item) const;

    UserManagement& users_;
    wxListBox* list_ = nullptr;
    wxCheckTree* tree_ = nullptr;
    wxButton* changePassword_ = nullptr;
    wxButton* rename_ = nullptr;
    wxButton* copy_ = nullptr;
    wxButton* delete_ = nullptr;
    // The tree item of every node of the model (the root's is the hidden root).
    std::vector<wxTreeItemId> items_;
};
