#pragma once

// For GUI tests: the command events a click on a control sends, delivered to the control
// at once (for controls whose place on the screen a test cannot click reliably, such as a
// line of a list, or where a repeated click would undo the first, such as a toggle
// button). GUI thread only.

#include <wx/listbox.h>
#include <wx/tglbtn.h>
#include <wx/window.h>

// Selects line n of the list and reports it as a click does.
inline void SelectListLine(wxListBox* list, int n)
{
    list->SetSelection(n);
    wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
    event.SetEventObject(list);
    event.SetInt(n);
    list->GetEventHandler()->ProcessEvent(event);
}

// Reports a press of the button as a click does.
inline void PressButton(wxWindow* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Puts the toggle button down or up and reports it as a click does.
inline void ToggleTo(wxToggleButton* button, bool down)
{
    button->SetValue(down);
    wxCommandEvent event(wxEVT_TOGGLEBUTTON, button->GetId());
    event.SetEventObject(button);
    event.SetInt(down ? 1 : 0);
    button->GetEventHandler()->ProcessEvent(event);
}
