/*
 * Shows another list's lines without holding a copy: row texts are fetched from the source on
 * demand. Attached mirrors form a singly linked list that starts in the source and runs through
 * nextMirror_. The source calls UpdateFromSource at the end of its own update, and clears source_
 * when it is destroyed.
 */
#include "coregui/MessageMirror.h"

#include "coregui/RowToolTip.h"

#include "coregui/MessageList.h"

MessageMirror::MessageMirror(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style, const wxValidator& validator,
                             const wxString& name)
    : wxListCtrl(parent, id, pos, size,
                 style | wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL, validator,
                 name)
{
    InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT);
    SetColumnWidth(0, GetClientSize().x);
    MakeWideRowsReadable(this);
    KeepNewestRowShown(this);
}

MessageMirror::~MessageMirror()
{
    Detach();
}

void MessageMirror::Attach(MessageList* list)
{
    Detach();
    if (!list) return;
    source_ = list;
    nextMirror_ = list->mirrors_;
    list->mirrors_ = this;
}

void MessageMirror::Detach()
{
    if (!source_) return;
    // Walks the links themselves rather than the mirrors, so removing the first mirror needs no
    // special case.
    for (MessageMirror** link = &source_->mirrors_; *link; link = &(*link)->nextMirror_) {
        if (*link == this) {
            *link = nextMirror_;
            break;
        }
    }
    source_ = nullptr;
    nextMirror_ = nullptr;
}

void MessageMirror::UpdateFromSource()
{
    if (!source_) return;
    // The count comes from the source's control, not its ring, so the source must have updated
    // itself first.
    const long count = source_->GetItemCount();
    SetItemCount(count);
    // The width first: a horizontal scroll bar it brings takes room from the rows.
    if (GetColumnWidth(0) != source_->GetWantedColumnWidth())
        SetColumnWidth(0, source_->GetWantedColumnWidth());
    if (count > 0) EnsureVisible(count - 1);
    Refresh();
}

wxString MessageMirror::OnGetItemText(long item, long) const
{
    return source_ ? source_->GetLineText(item) : wxString();
}
