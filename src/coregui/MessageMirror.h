#pragma once

#include <wx/listctrl.h>

class MessageList;

// A further view of a MessageList in another pane: a virtual list control of the same
// style that shows the list's ring. The list brings its mirrors up to date whenever it
// updates its own view. A mirror unhooks itself when destroyed, and outlives its list
// safely (it then shows nothing). GUI thread only.
class MessageMirror : public wxListCtrl {
public:
    MessageMirror(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0,
                  const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = wxASCII_STR(wxListCtrlNameStr));
    ~MessageMirror() override;

    // Shows `list` from now on (leaving the list it showed before); null detaches. The
    // lines already in the list appear at the next update.
    void Attach(MessageList* list);
    MessageList* GetSource() const { return source_; }

    // Takes the source's row count, scrolls to its last row and takes its column width.
    void UpdateFromSource();

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    friend class MessageList;
    void Detach();

    MessageList* source_ = nullptr;
    MessageMirror* nextMirror_ = nullptr;
};
