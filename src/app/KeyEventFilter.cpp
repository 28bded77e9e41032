#include "app/KeyEventFilter.h"

#include "core/Logging.h"

#include <wx/eventfilter.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/textentry.h>
#include <wx/window.h>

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
