#pragma once

// "Logfile output filter": which categories of log lines reach the log file (ten rows of
// a check list) and from which priority on (a choice from "none" to "(0) All"). The
// main window's "Logfile options..." fills it from the GUI settings, shows it, and on OK
// takes the mask and the priority into the program's log filter and the GUI settings.
// The mask of the ticked rows holds no other bit.
//
// GUI thread only.

#include "coregui/DialogBase.h"

class wxCheckListBox;
class wxChoice;

class LogDialog : public DialogBase {
public:
    // The position and size are not used. Built without setters it shows "User actions"
    // ticked and "(5) Warnings" selected.
    explicit LogDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);

    // Ticks the rows whose bits the mask holds and clears the others.
    void SetCategoryMask(int mask);
    int GetCategoryMask() const;
    void SetPriority(int priority);
    int GetPriority() const;

    wxCheckListBox* GetCategoryList() const { return categories_; }
    wxChoice* GetPriorityChoice() const { return priority_; }

private:
    wxCheckListBox* categories_ = nullptr;
    wxChoice* priority_ = nullptr;
};
