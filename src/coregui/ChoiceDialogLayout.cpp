/*
 * Holds back the list's appearance and the dialog's layout through handlers bound to the dialog,
 * which must have its sizer before a size event arrives.
 */
#include "coregui/ChoiceDialogLayout.h"

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>

void KeepChoiceListLayoutSound(wxDialog& dialog)
{
    for (wxWindow* child : dialog.GetChildren()) {
        auto* list = dynamic_cast<wxListBox*>(child);
        if (!list) continue;
        // Hidden in GTK only: wxWidgets still counts the list as shown, so the sizer keeps its
        // room.
        gtk_widget_hide(list->GetHandle());
        dialog.Bind(wxEVT_SHOW, [list](wxShowEvent& event) {
            event.Skip();
            if (!event.IsShown()) return;
            gtk_widget_show(list->GetHandle());
            list->SetFocus();
        });
        break;
    }
    dialog.Bind(wxEVT_SIZE, [&dialog](wxSizeEvent& event) {
        const wxSize inside = dialog.GetClientSize();
        const wxSize needed = dialog.GetSizer()->GetMinSize();
        // Without Skip the dialog's own size handler, which does the layout, is not reached.
        if (inside.x >= needed.x && inside.y >= needed.y) event.Skip();
    });
}
