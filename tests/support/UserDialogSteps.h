#pragma once

// For GUI tests: steps of DialogOperator in "User Management" (usersgui/UserDialog.h):
// choosing a user in the list and clicking the check box of a right. GUI thread only.

#include "usersgui/UserDialog.h"
#include "widgets/wxCheckTree.h"

#include "ControlEvents.h"
#include "DialogOperator.h"

#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace UserDialogSteps {

inline UserDialog& Of(wxDialog& d) { return dynamic_cast<UserDialog&>(d); }

// Chooses the user of this name in the list, as a click does.
inline DialogOperator::Step Choose(const std::string& name)
{
    return DialogOperator::Do([name](wxDialog& d) {
        wxListBox* list = Of(d).GetUserList();
        SelectListLine(list, list->FindString(wxString::FromUTF8(name)));
    });
}

// Clicks with the mouse on the check box of a right, shown first.
inline void ClickOnBox(wxDialog& d, int rightId)
{
    wxCheckTree* tree = Of(d).GetRightsTree();
    const wxTreeItemId item = Of(d).FindItem(rightId);
    tree->EnsureVisible(item);
    wxRect box;
    if (!tree->GetCheckBoxRect(item, box)) return;
    const wxPoint at = tree->ClientToScreen(box.GetPosition() + wxSize(box.width / 2, box.height / 2));
    wxUIActionSimulator sim;
    sim.MouseMove(at.x, at.y);
    sim.MouseClick();
}

// Clicks the box of a right until it shows `checked` (again after a second without it).
inline DialogOperator::Step ClickBox(int rightId, bool checked)
{
    auto last = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    return {[rightId, checked, last](wxDialog& d) {
        wxCheckTree* tree = Of(d).GetRightsTree();
        const wxTreeItemId item = Of(d).FindItem(rightId);
        if (!item.IsOk()) return true;
        if (tree->IsItemChecked(item) == checked && !tree->IsItemPartial(item)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (*last && now - **last < std::chrono::seconds(1)) return false;
        *last = now;
        ClickOnBox(d, rightId);
        return false;
    }};
}

// Clicks the box of a right once and lets the click arrive (a locked box stays).
inline DialogOperator::Step ClickBoxOnce(int rightId)
{
    auto clicked = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    return {[rightId, clicked](wxDialog& d) {
        if (*clicked) return std::chrono::steady_clock::now() - **clicked > std::chrono::milliseconds(700);
        ClickOnBox(d, rightId);
        *clicked = std::chrono::steady_clock::now();
        return false;
    }};
}

} // namespace UserDialogSteps
