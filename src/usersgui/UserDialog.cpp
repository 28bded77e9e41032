/*
 * Shows the accounts and the rights of the selected one, and passes every action on to the
 * UserManagement object, which holds the data and decides what is allowed. The widgets are a copy:
 * after a change the handlers fill the list, the tree or the buttons again from users_. The tree
 * is tied to the model by position, items_[i] being the item of node i, so FillRightsTree has to
 * run whenever the nodes may be different, while RefreshTreeStates is enough for changed ticks.
 * The dialog holds users_ by reference, so that object must outlive it.
 */
#include "usersgui/UserDialog.h"

#include "core/GuiParameters.h"
#include "coregui/WindowPlacement.h"
#include "users/UserManagement.h"
#include "widgets/wxCheckTree.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

UserDialog::UserDialog(wxWindow* parent, UserManagement& users, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("User Management"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, id),
      users_(users)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    auto* usersBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Users:"));
    list_ = new wxListBox(usersBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                          wxLB_SINGLE, wxDefaultValidator, "ID_LISTBOX2");
    list_->SetMinSize(panel->ConvertDialogToPixels(wxSize(150, 70)));
    usersBox->Add(list_, 1, wxALL | wxEXPAND, 5);
    upper->Add(usersBox, 1, wxALL | wxEXPAND, 5);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    // Buttons appear in the order of the calls below. Each starts disabled until UpdateButtons has
    // asked the user management what the selected account permits.
    const auto button = [&](const wxString& label, const char* name) {
        auto* b = new wxButton(panel, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
        b->Disable();
        buttons->Add(b, 0, wxALL | wxEXPAND, 5);
        return b;
    };
    changePassword_ = button(_("Change PwD"), "ID_BUTTON4");
    rename_ = button(_("Rename"), "ID_BUTTON1");
    copy_ = button(_("Copy User"), "ID_BUTTON2");
    delete_ = button(_("Delete User"), "ID_BUTTON3");
    upper->Add(buttons, 0, wxALL, 5);
    column->Add(upper, 0, wxEXPAND);

    auto* rightsBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Security Rights"));
    // The root is hidden, so node 0 exists only as parent of the visible top level.
    // RefreshTreeStates and OnTreeCheck leave it out for that reason.
    tree_ = new wxCheckTree(rightsBox->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                            panel->ConvertDialogToPixels(wxSize(150, 150)),
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxBORDER_NONE);
    rightsBox->Add(tree_, 1, wxALL | wxEXPAND, 5);
    column->Add(rightsBox, 1, wxALL | wxEXPAND, 5);
    panel->SetSizer(column);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    auto* row = new wxStdDialogButtonSizer();
    row->AddButton(new wxButton(this, wxID_OK, _("Save")));
    row->AddButton(new wxButton(this, wxID_CANCEL, _("Cancel")));
    row->Realize();
    top->Add(row, 0, wxALL | wxEXPAND, 5);

    list_->Bind(wxEVT_LISTBOX, &UserDialog::OnUserSelected, this);
    changePassword_->Bind(wxEVT_BUTTON, &UserDialog::OnChangePassword, this);
    rename_->Bind(wxEVT_BUTTON, &UserDialog::OnRename, this);
    copy_->Bind(wxEVT_BUTTON, &UserDialog::OnCopyUser, this);
    delete_->Bind(wxEVT_BUTTON, &UserDialog::OnDeleteUser, this);
    tree_->Bind(wxEVT_CHECKTREE_CHOICE, &UserDialog::OnTreeCheck, this);

    RefreshUserList();
    FillRightsTree();
    UpdateButtons();
    FinishLayout(top);
    RememberPlacement(UserManagementSizeId);
    LoadWindowPosAndSize(this, UserManagementSizeId);
}

void UserDialog::RefreshUserList()
{
    list_->Clear();
    // The list box is not sorted, so row n is Users()[n]. The handlers rely on this when they pass
    // the selected row as the user's index.
    for (const UserRecord& user : users_.Users()) list_->Append(wxString::FromUTF8(user.name));
    if (users_.GetSelectedIndex() >= 0) list_->SetSelection(users_.GetSelectedIndex());
}

void UserDialog::FillRightsTree()
{
    tree_->DeleteAllItems();
    items_.clear();
    const RightsTree& model = users_.GetRightsTree();
    for (const RightsTreeNode& node : model.Nodes()) {
        wxTreeItemId item;
        if (node.depth == 0) {
            item = tree_->AddRoot(wxString::FromUTF8(node.caption));
        } else {
            // The entry one level up is the parent's node index: depth 1 reads ancestors[0], depth
            // 3 reads ancestors[2]. A parent must come before its children in Nodes(), since
            // items_ holds only the nodes handled so far.
            const int parent = node.ancestors[static_cast<size_t>(node.depth - 1)];
            if (parent >= 0 && parent < static_cast<int>(items_.size()) && items_[static_cast<size_t>(parent)].IsOk()) {
                item = tree_->AppendItem(items_[static_cast<size_t>(parent)], wxString::FromUTF8(node.caption));
                tree_->SetItemChecked(item, node.checked);
                if (node.locked) tree_->EnableItem(item, false);
            }
        }
        // Pushed even when no item was made, to keep the positions equal. If node 3 finds no
        // parent, items_[3] is an invalid id and node 4 is still items_[4].
        items_.push_back(item);
    }
    // The loop above sets only plain ticks; the partial state is added here.
    RefreshTreeStates();
}

void UserDialog::RefreshTreeStates()
{
    const std::vector<RightsTreeNode>& nodes = users_.GetRightsTree().Nodes();
    for (size_t i = 1; i < nodes.size() && i < items_.size(); ++i)
        if (items_[i].IsOk()) tree_->SetItemCheckState(items_[i], nodes[i].checked, nodes[i].partial);
}

void UserDialog::UpdateButtons()
{
    const UserManagement::Buttons b = users_.GetButtons(users_.GetSelectedIndex());
    changePassword_->Enable(b.changePassword);
    rename_->Enable(b.rename);
    copy_->Enable(b.copy);
    delete_->Enable(b.remove);
}

int UserDialog::FindNodeByItem(const wxTreeItemId& item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == item) return static_cast<int>(i);
    return -1;
}

wxTreeItemId UserDialog::FindItem(int rightId) const
{
    const int node = users_.GetRightsTree().FindNodeById(rightId);
    // An unknown right, or one beyond the filled items, gives an invalid id, so callers must test
    // IsOk().
    return node >= 0 && node < static_cast<int>(items_.size()) ? items_[static_cast<size_t>(node)] : wxTreeItemId();
}

void UserDialog::OnUserSelected(wxCommandEvent&)
{
    const int chosen = list_->GetSelection();
    // Edited rights belong to the user selected until now, so they are dealt with before
    // SelectUser moves on to another one.
    users_.SaveIfModified(true);
    users_.SelectUser(chosen);
    FillRightsTree();
    UpdateButtons();
}

void UserDialog::OnChangePassword(wxCommandEvent&)
{
    users_.ChangePassword(list_->GetSelection());
}

void UserDialog::OnRename(wxCommandEvent&)
{
    if (!users_.RenameUser(list_->GetSelection())) return;
    // Goes before the dialog's own refresh, which copies names and selection from users_. A rename
    // that did not happen has already returned and leaves the list untouched.
    users_.RefreshUserList();
    RefreshUserList();
}

void UserDialog::OnCopyUser(wxCommandEvent&)
{
    if (!users_.CopyUser(list_->GetSelection())) return;
    users_.RefreshUserList();
    RefreshUserList();
}

void UserDialog::OnDeleteUser(wxCommandEvent&)
{
    if (!users_.DeleteUser(list_->GetSelection())) return;
    users_.RefreshUserList();
    RefreshUserList();
    // No user is chosen now: the tree is empty until the operator chooses one.
    FillRightsTree();
    UpdateButtons();
}

void UserDialog::OnTreeCheck(wxTreeEvent& event)
{
    const int node = FindNodeByItem(event.GetItem());
    // Skips both -1, an item without a node, and 0, the hidden root. The widget's tick is only a
    // request; the model decides.
    if (node > 0) users_.ToggleRight(node, tree_->IsItemChecked(event.GetItem()));
    // A refused change (a locked node) is shown as it was.
    RefreshTreeStates();
}
