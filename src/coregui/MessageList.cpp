/*
 * Holds the last lines written by the program in a ring and shows them in a virtual list control.
 * A change goes into the ring under the lock and then through ShowPending, which runs UpdateView
 * at once on the GUI thread or queues it from another. UpdateView copies what it needs under the
 * lock, measures the new lines, sizes the column and then tells the attached mirrors. The control
 * stores no text: it asks for each row through OnGetItemText while painting.
 */
#include "coregui/MessageList.h"

#include "core/Assert.h"
#include "core/WxString.h"
#include "coregui/MessageMirror.h"
#include "coregui/RowToolTip.h"

#include <wx/thread.h>

#include <algorithm>
#include <vector>

namespace {

// Room to the right of the widest text, so that it is not cut by the column edge.
constexpr int kTextMargin = 10;

} // namespace

void KeepNewestRowShown(wxListCtrl* list)
{
    list->Bind(wxEVT_SIZE, [list](wxSizeEvent& event) {
        event.Skip();
        // After the toolkit has laid the rows out in their new room.
        list->CallAfter([list] {
            if (list->GetItemCount() > 0) list->EnsureVisible(list->GetItemCount() - 1);
        });
    });
}

MessageList::MessageList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         long style, const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size,
                 style | wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL, validator,
                 name)
{
    InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT);
    SetColumnWidth(0, GetClientSize().x);
    MakeWideRowsReadable(this);
    KeepNewestRowShown(this);
    // Needs the column set up above: the width reset requested here takes that column's width as
    // the starting value of widest_.
    Clear();
}

MessageList::~MessageList()
{
    // The exchange clears the global pointer only if it still names this list; another list
    // registered there stays.
    MessageSink* self = this;
    TheMessageList.compare_exchange_strong(self, nullptr);
    // Mirrors may outlive the list: they are told it is gone and show nothing.
    while (MessageMirror* mirror = mirrors_) {
        mirrors_ = mirror->nextMirror_;
        mirror->source_ = nullptr;
        mirror->nextMirror_ = nullptr;
        mirror->SetItemCount(0);
    }
}

void MessageList::AddLine(const std::string& text)
{
    // Text after the form feed is dropped: "\fabc" clears the list and stores no "abc".
    if (!text.empty() && text.front() == '\f') {
        Clear();
        return;
    }
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        if (count_ == kMaxLines) {
            // The full ring overwrites its oldest line. With first_ 0 the text goes into slot 0
            // and first_ becomes 1, so row 99 reads slot (1 + 99) % 100 = 0, the newest.
            lines_[first_] = text;
            first_ = (first_ + 1) % kMaxLines;
        } else {
            lines_[count_++] = text;
        }
        unmeasured_ = std::min(unmeasured_ + 1, kMaxLines);
        // Only the change that makes the view pending queues a call, so a burst of lines from a
        // worker costs one update.
        wake = !updatePending_;
        updatePending_ = true;
    }
    ShowPending(wake);
}

void MessageList::Clear()
{
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        count_ = 0;
        first_ = 0;
        unmeasured_ = 0;
        widthReset_ = true;
        wake = !updatePending_;
        updatePending_ = true;
    }
    ShowPending(wake);
}

void MessageList::ShowPending(bool wake)
{
    if (wxIsMainThread())
        UpdateView();
    else if (wake)
        CallAfter([this] {
            // Another UpdateView may have shown the change before this queued call runs.
            if (IsUpdatePending()) UpdateView();
        });
}

void MessageList::UpdateView()
{
    CORVA_ASSERT_MSG(wxIsMainThread(), "MessageList::UpdateView called off the GUI thread");
    if (!wxIsMainThread()) return;

    int count = 0;
    bool widthReset = false;
    std::vector<std::string> unmeasured;
    {
        std::lock_guard guard(lock_);
        count = count_;
        widthReset = widthReset_;
        const int fresh = std::min(unmeasured_, count_);
        unmeasured.reserve(fresh);
        // Newest rows only: with 100 lines and 2 unmeasured, rows 98 and 99 are copied.
        for (int row = count_ - fresh; row < count_; ++row)
            unmeasured.push_back(lines_[(first_ + row) % kMaxLines]);
        unmeasured_ = 0;
        widthReset_ = false;
        updatePending_ = false;
    }

    if (widthReset) widest_ = GetColumnWidth(0);
    for (const std::string& line : unmeasured)
        widest_ = std::max(widest_, GetTextExtent(ToWxString(line)).x + kTextMargin);

    SetItemCount(count);
    // The width first: a horizontal scroll bar it brings takes room from the rows.
    if (GetColumnWidth(0) != widest_) SetColumnWidth(0, widest_);
    if (count > 0) EnsureVisible(count - 1);
    // A full ring keeps its count at 100 while every row's text moves up, so the rows must be
    // repainted.
    Refresh();
    for (MessageMirror* mirror = mirrors_; mirror; mirror = mirror->nextMirror_)
        mirror->UpdateFromSource();
}

bool MessageList::IsUpdatePending() const
{
    std::lock_guard guard(lock_);
    return updatePending_;
}

wxString MessageList::GetLineText(long row) const
{
    std::string text;
    {
        std::lock_guard guard(lock_);
        // A worker may clear the ring before the control's row count follows, so a painted row can
        // already be gone.
        if (row < 0 || row >= count_) return {};
        text = lines_[(first_ + row) % kMaxLines];
    }
    return ToWxString(text);
}

wxString MessageList::OnGetItemText(long item, long) const
{
    return GetLineText(item);
}
