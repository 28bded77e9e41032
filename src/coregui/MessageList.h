#pragma once

#include "core/MessageSink.h"

#include <wx/listctrl.h>

#include <array>
#include <mutex>
#include <string>

class MessageMirror;

// Keeps the list's last row in view when the list's room changes: a horizontal scroll bar
// that a wide line brings takes its room from the rows after the newest was scrolled to.
void KeepNewestRowShown(wxListCtrl* list);

// The operator message list of the main window: a virtual one-column list control that
// keeps the latest 100 lines in a ring, the newest as the last row.
//
// Any thread may add lines or clear the list. The toolkit is not thread-safe, so a worker
// thread only changes the ring under the lock, marks the view as pending and queues an
// UpdateView for the GUI thread; measuring text and every call into the control happen on
// the GUI thread, at once for lines the GUI thread adds itself, otherwise in the next
// UpdateView (the queued one, or the main window's poll's while IsUpdatePending holds).
class MessageList : public wxListCtrl, public MessageSink {
public:
    static constexpr int kMaxLines = 100;

    // The style bits for report view, virtual, no header and single selection are added to
    // `style`.
    MessageList(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0,
                const wxValidator& validator = wxDefaultValidator,
                const wxString& name = wxASCII_STR(wxListCtrlNameStr));
    ~MessageList() override;

    // Any thread. A copy of the text is stored; a leading form feed clears the list instead.
    void AddLine(const std::string& text) override;
    // Any thread. The column width is reset to its present width at the next view update.
    void Clear() override;

    // GUI thread only: brings the control and its mirrors up to date.
    virtual void UpdateView();
    // True while lines or a clearing from another thread wait for UpdateView.
    bool IsUpdatePending() const;

    // The text of row `row` (0 = oldest line); empty for a row that holds no line. Any
    // thread.
    wxString GetLineText(long row) const;
    // The width the column should have: the widest line measured plus a margin, never less
    // than the column's width at the last clearing. GUI thread only.
    int GetWantedColumnWidth() const { return widest_; }

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    friend class MessageMirror;

    // After a change: the view brought up to date at once on the GUI thread; from another
    // thread an update queued for it when the change made the view pending (`wake`).
    void ShowPending(bool wake);

    // Guards the ring and the bookkeeping below; never held while calling the toolkit.
    mutable std::mutex lock_;
    std::array<std::string, kMaxLines> lines_;
    int count_ = 0;
    int first_ = 0;         // ring index of the oldest line
    int unmeasured_ = 0;    // newest lines whose width was not measured yet
    bool widthReset_ = false;
    bool updatePending_ = false;

    // GUI thread only.
    int widest_ = 0;
    MessageMirror* mirrors_ = nullptr;
};
