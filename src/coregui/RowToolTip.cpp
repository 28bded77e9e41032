#include "coregui/RowToolTip.h"

#include <gtk/gtk.h>

#include <wx/listctrl.h>
#include <wx/tooltip.h>

namespace {

// The mouse rests on the rows of this window: the list's largest child where the list
// draws its rows in a window of its own (the toolkit's generic list), else the list.
wxWindow* RowWindow(wxListCtrl* list)
{
    wxWindow* rows = list;
    int largest = 0;
    for (wxWindow* child : list->GetChildren()) {
        const wxSize size = child->GetSize();
        if (size.x * size.y >= largest) {
            largest = size.x * size.y;
            rows = child;
        }
    }
    return rows;
}

} // namespace

void MakeWideRowsReadable(wxListCtrl* list)
{
    // Classic scroll bars: an overlay bar is hidden until the mouse moves over the list, so
    // a cut row shows no sign that there is more of it. (They also fade in whenever the
    // program list scrolls to the running line and out over the following idle seconds,
    // repainting the list and the panels behind it all that while.)
    if (GtkWidget* widget = list->GetHandle(); widget && GTK_IS_SCROLLED_WINDOW(widget))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
    wxWindow* rows = RowWindow(list);
    rows->Bind(wxEVT_MOTION, [list, rows](wxMouseEvent& event) {
        event.Skip();
        int flags = 0;
        const wxPoint at = list->ScreenToClient(rows->ClientToScreen(event.GetPosition()));
        const long item = list->HitTest(at, flags);
        wxString tip;
        if (item >= 0) {
            const wxString text = list->GetItemText(item);
            // Only a row the list cannot show whole (with the margins of its cell).
            if (list->GetTextExtent(text).x + 12 > list->GetClientSize().x) tip = text;
        }
        if (tip == rows->GetToolTipText()) return;
        if (tip.empty())
            rows->UnsetToolTip();
        else
            rows->SetToolTip(tip);
    });
    rows->Bind(wxEVT_LEAVE_WINDOW, [rows](wxMouseEvent& event) {
        event.Skip();
        rows->UnsetToolTip();
    });
}
