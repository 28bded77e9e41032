#include "coregui/DialogBase.h"

#include "core/Assert.h"
#include "coregui/WindowPlacement.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The keys that end or answer a dialog.
constexpr int AnsweringKeys[] = {WXK_RETURN, WXK_NUMPAD_ENTER, WXK_ESCAPE, WXK_SPACE};
// How often the dialog looks whether a held key was released where it could not see it.
constexpr int HeldKeyPollMilliseconds = 40;
// How long the keyboard must read a held key as up before the dialog takes it for
// released without having seen its release (released over another program's window).
// The keyboard's state runs ahead of the events still queued for the dialog: a repeat
// of the held key that waits in the queue behind a busy moment must still be ignored.
constexpr long ReleasedUnseenMilliseconds = 1000;

// A key still held down from what stood before (the Enter that closed the previous dialog)
// does not reach a dialog: its presses and repeats are ignored until it has been
// released. The keys held when the dialog is shown, each until its release reaches the
// dialog, or until the keyboard has read it up for a while.
class HeldKeys {
public:
    HeldKeys() { timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ForgetReleasedUnseen(); }); }
    void Shown(wxWindow& dialog, bool shown)
    {
        held_.clear();
        timer_.Stop();
        if (!shown) return;
        for (const int key : AnsweringKeys)
            if (wxGetKeyState(static_cast<wxKeyCode>(key))) held_.push_back({key, 0});
        if (held_.empty()) return;
        WatchReleases(dialog);
        timer_.Start(HeldKeyPollMilliseconds);
    }
    bool IsHeld(int key) const
    {
        return std::any_of(held_.begin(), held_.end(), [key](const Held& h) { return h.key == key; });
    }
    void Released(int key)
    {
        std::erase_if(held_, [key](const Held& h) { return h.key == key; });
        if (held_.empty()) timer_.Stop();
    }

private:
    struct Held {
        int key;
        wxLongLong upSince; // 0 while the keyboard reads it down
    };

    // A key's release goes to the control with the focus, wherever that stands.
    void WatchReleases(wxWindow& window)
    {
        window.Unbind(wxEVT_KEY_UP, &HeldKeys::OnKeyUp, this); // bound once, however often shown
        window.Bind(wxEVT_KEY_UP, &HeldKeys::OnKeyUp, this);
        for (wxWindow* child : window.GetChildren()) WatchReleases(*child);
    }
    void OnKeyUp(wxKeyEvent& event)
    {
        event.Skip();
        Released(event.GetKeyCode());
    }
    void ForgetReleasedUnseen()
    {
        const wxLongLong now = wxGetLocalTimeMillis();
        for (Held& h : held_) {
            if (wxGetKeyState(static_cast<wxKeyCode>(h.key)))
                h.upSince = 0;
            else if (h.upSince == 0)
                h.upSince = now;
        }
        std::erase_if(held_, [now](const Held& h) { return h.upSince != 0 && now - h.upSince >= ReleasedUnseenMilliseconds; });
        if (held_.empty()) timer_.Stop();
    }

    std::vector<Held> held_;
    wxTimer timer_;
};

// The dialog's handlers own its HeldKeys: they go with its event table.
void IgnoreHeldKeys(wxDialog& dialog)
{
    auto held = std::make_shared<HeldKeys>();
    dialog.Bind(wxEVT_SHOW, [held, &dialog](wxShowEvent& event) {
        event.Skip();
        held->Shown(dialog, event.IsShown());
    });
    dialog.Bind(wxEVT_CHAR_HOOK, [held](wxKeyEvent& event) {
        if (!held->IsHeld(event.GetKeyCode())) event.Skip();
    });
}

void CheckGuiThread()
{
    CORVA_ASSERT_MSG(wxIsMainThread(), "dialogs are made and shown on the GUI thread only");
}

} // namespace

DialogBase::DialogBase(wxWindow* parent, const wxString& title, long style, wxWindowID id)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, style)
{
    CheckGuiThread();
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    Bind(wxEVT_SHOW, &DialogBase::OnShow, this);
    IgnoreHeldKeys(*this);
}

int DialogBase::ShowModal()
{
    CheckGuiThread();
    valuesRead_ = false;
    const int result = wxDialog::ShowModal();
    if (result == GetAffirmativeId()) {
        if (!valuesRead_) ReadValues();
        ApplyChange();
    }
    return result;
}

bool DialogBase::TransferDataToWindow()
{
    if (!wxDialog::TransferDataToWindow()) return false;
    ShowValues();
    return true;
}

bool DialogBase::TransferDataFromWindow()
{
    if (!wxDialog::TransferDataFromWindow()) return false;
    ReadValues();
    valuesRead_ = true;
    return true;
}

void DialogBase::FinishLayout(wxSizer* sizer, Placement placement)
{
    SetSizerAndFit(sizer);
    SetMinSize(GetSize());
    if (auto* ok = wxDynamicCast(FindWindow(GetAffirmativeId()), wxButton)) ok->SetDefault();
    if (placementId_ >= 0)
        LoadWindowPosAndSize(this, placementId_);
    else if (placement == Placement::OnScreen)
        CentreOnScreen();
    else
        CentreOnParent();
}

void DialogBase::RememberPlacement(int windowSizeId)
{
    placementId_ = windowSizeId;
}

void DialogBase::ConfirmNow()
{
    EndDialog(GetAffirmativeId());
}

void DialogBase::OnShow(wxShowEvent& event)
{
    event.Skip();
    if (!event.IsShown() && placementId_ >= 0) SaveWindowPosAndSize(this, placementId_);
}
