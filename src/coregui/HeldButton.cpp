/*
 * Compares pointer and window in screen coordinates; a window not shown on screen never counts.
 */
#include "coregui/HeldButton.h"

#include <wx/utils.h>
#include <wx/window.h>

bool LeftHeldOver(const wxWindow& window)
{
    const wxMouseState mouse = wxGetMouseState();
    return mouse.LeftIsDown() && window.IsShownOnScreen() && window.GetScreenRect().Contains(mouse.GetPosition());
}
