#include "app/KeyEventFilter.h"

#include "core/Logging.h"

#include <wx/eventfilter.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/textentry.h>
#include <wx/window.h>

#include <gtk/gtk.h>

namespace {

// Level 5 of the user-action category.
constexpr int32_t LogKeyFilter = 21;

// A control that takes the typing keys itself: a text field of any kind (a spin control
// and an editable choice among them), and a spin button, whose arrow keys step it.
bool KeepsTypingKeys(wxWindow* focus)
{
    return dynamic_cast<wxTextEntry*>(focus) || dynamic_cast<wxSpinCtrl*>(focus) ||
           dynamic_cast<wxSpinCtrlDouble*>(focus) || dynamic_cast<wxSpinButton*>(focus);
}

// True while a menu of the application is open, of a menu bar or a pop-up: the keys are
// the menu's then.
bool MenuHoldsKeyboard()
{
    // Every menu shown, of the menu bar or a pop-up, is a mapped GtkMenu in a pop-up window
    // of its own.
    GList* windows = gtk_window_list_toplevels();
    bool open = false;
    for (GList* w = windows; w && !open; w = w->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
        open = child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child);
    }
    g_list_free(windows);
    return open;
}

} // namespace

bool IsTextInputKey(const wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    return key != WXK_ESCAPE && !(key >= WXK_F1 && key <= WXK_F24);
}

void KeyEventFilter::Reset()
{
    lastType_ = 0;
    lastKey_ = 0;
}

int KeyEventFilter::Filter(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (!target_ || !target_->IsEnabled() || (type != wxEVT_CHAR_HOOK && type != wxEVT_KEY_UP))
        return wxEventFilter::Event_Skip;
    auto* key = dynamic_cast<wxKeyEvent*>(&event);
    if (!key) return wxEventFilter::Event_Skip;
    // Text fields of every kind keep their typing keys; Escape and the function keys stay
    // hotkeys.
    if (IsTextInputKey(*key) && KeepsTypingKeys(wxWindow::FindFocus())) return wxEventFilter::Event_Skip;

    const int code = key->GetKeyCode();
    if (MenuHoldsKeyboard()) {
        // An open menu takes every key it is typed (Esc closes it), none runs a command; the
        // release of a key pressed before it opened still ends what the key started (a jog).
        if (type == wxEVT_KEY_UP) {
            lastType_ = type;
            lastKey_ = code;
            target_->DispatchEvent(*key);
        }
        return wxEventFilter::Event_Skip;
    }
    if (type == lastType_ && code == lastKey_) {
        // The repeats of a held key reach neither the windows nor the hotkeys.
        LogMessage(LogKeyFilter, "ERRORDEBUG: Filterevent same type %d key=%d", static_cast<int>(type), code);
        return wxEventFilter::Event_Processed;
    }
    LogMessage(LogKeyFilter, "ERRORDEBUG: Filterevent type changed %d key=%d", static_cast<int>(type), code);
    lastType_ = type;
    lastKey_ = code;
    return target_->DispatchEvent(*key) ? wxEventFilter::Event_Processed : wxEventFilter::Event_Skip;
}
