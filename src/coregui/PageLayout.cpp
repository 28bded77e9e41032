/*
 * Sizes pages and controls by asking GTK through their native handles.
 */
#include "coregui/PageLayout.h"

#include <wx/sizer.h>
#include <wx/window.h>

#include <gtk/gtk.h>

void LayOutPage(wxWindow* page)
{
    wxSizer* sizer = page->GetSizer();
    // GTK reports a width of 1 until it has first allocated the widget.
    const bool sized = gtk_widget_get_allocated_width(page->GetHandle()) > 1;
    if (sizer && !sized) {
        wxSize size = page->GetSize();
        // IncTo only enlarges, never shrinking either direction.
        size.IncTo(page->ClientToWindowSize(sizer->GetMinSize()));
        page->SetSize(size);
    }
    page->Layout();
}

int ToolkitMinimumHeight(wxWindow* control)
{
    int height = 0;
    gtk_widget_get_preferred_height(control->GetHandle(), &height, nullptr);
    return height;
}
