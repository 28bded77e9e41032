/*
 * Keeps the main window's controls in step with the program by number instead of by pointer.
 * Controls are registered once in two lists, elements (buttons, toggles, labels with their lamps)
 * and displays (text fields, sliders, lamps, pictures); later calls walk a list and act on the
 * entries with the given number, so several controls can share one. Enabling passes through a
 * check of the user's rights. In the other direction, OnButton turns an event's window id back
 * into a number and calls the frame. The status pictures must be loaded before a state is shown
 * with them.
 */
#include "app/GUI_Handler.h"

#include "app/Corvanto2Frame.h"
#include "app/PageParts.h"
#include "core/GeneralConfig.h"
#include "machine/BackEnd.h"
#include "widgets/wxLed.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/event.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cmath>

namespace {

// Element numbers with a meaning here.
constexpr int ElementStart = 1;
constexpr int ElementStop = 2;
constexpr int ElementRunFrom = 4;
constexpr int ElementSpindleCw = 7;
constexpr int ElementSpindleCcw = 8;
constexpr int ElementMist = 9;
constexpr int ElementLengthComp = 11;
constexpr int ElementFeedUp = 14;
constexpr int ElementFeedDown = 15;
constexpr int ElementSpindleUp = 16;
constexpr int ElementSpindleDown = 17;
constexpr int ElementFeedReset = 18;
constexpr int ElementSpindleReset = 19;
constexpr int ElementJogUp = 20;
constexpr int ElementJogDown = 21;
// G53 to G59 occupy the numbers 23 to 29 without a gap; SelectOffsetButton and OnButton calculate
// with the distance from the first.
constexpr int ElementOffsetG53 = 23;
constexpr int ElementOffsetG59 = 29;
constexpr int ElementThcShown = 41;
constexpr int ElementThcCheckBox = 42;
constexpr int ElementThcSwitch = 43;
constexpr int ElementThcReset = 44;
constexpr int ElementThcDown = 45;
constexpr int ElementThcUp = 46;
constexpr int ElementMaintenance = 47;
constexpr int ElementKeyF1 = 48;
constexpr int ElementKeyF3 = 50;
// Lies above LastElement, so OnButton does not act on it, and SetEnabled skips the rights check
// for it.
constexpr int ElementCamera = 51;
// The highest number that OnButton handles.
constexpr int LastElement = 50;
// The machine type of the plasma cutter.
constexpr int MachinePlasma = 5;
// An override or torch adjustment of 100 percent leaves the programmed value as it is.
constexpr double ResetPercent = 100.0;
// The soft-limit markers are shown at the blank marker's size.
constexpr int MarkerSize = 32;
// The handwheel state of the status picture.
constexpr int StateHandwheel = 7;

// The rights of the element numbers (silent checks).
struct ElementRight {
    int id;
    int right;
};
// A number without an entry needs no right. Stop (2) is one of these, so a user without the right
// to start can still be given the Stop button.
constexpr ElementRight Rights[] = {
    {1, 11030000},  {4, 11030000},  {5, 10010101},  {7, 11060100},  {8, 11060200},  {9, 11060300},
    {10, 11060400}, {11, 13080000}, {12, 10010100}, {13, 13030000}, {14, 11050100}, {15, 11050100},
    {16, 11050200}, {17, 11050200}, {18, 11050100}, {19, 11050200}, {20, 11050400}, {21, 11050400},
    {23, 13080000}, {24, 13080000}, {25, 13080000}, {26, 13080000}, {27, 13080000}, {28, 13080000},
    {29, 13080000}, {31, 10060200}, {32, 10060100}, {33, 10060300}, {35, 10010300}, {36, 10020500},
    {40, 11020000},
};

// The files of the status pictures, by slot; the unused slot has none.
constexpr const char* IconFiles[] = {"OK_Status.png", "Reset.png",     "disconn.png",    "Demo_Sign.png",
                                     "Door_Sign.png", "Alarm_Sign.png", "SafetyCircuit.png", "Maint_Sign.png",
                                     "Handwheel.png", "empty32.png",   nullptr,          "attention.png"};



// The machine states the status picture knows; every other state shows the OK picture.
struct StatusEntry {
    int state;
    int icon;
    // Kept untranslated; ShowEStopState translates it when the state is shown.
    const char* tooltip;
};

} // namespace

GUI_Handler::GUI_Handler(Corvanto2Frame* frame) : frame_(frame) {}

// Elements with the same number may be registered more than once; calls that set something reach
// all of them, while queries answer from the first. The window may be null, for instance for an
// entry with just a lamp, so code that uses it has to test for that.
bool GUI_Handler::AddElement(int kind, int id, wxWindow* window, int /*flag*/, wxLed* lamp)
{
    GuiElement e;
    e.kind = kind;
    e.id = id;
    e.window = window;
    e.windowId = window ? window->GetId() : 0;
    // Reads the window's own state: a button on a disabled parent still counts as enabled.
    e.enabled = window && window->IsThisEnabled();
    e.lamp = lamp;
    e.hasLamp = lamp != nullptr;
    if (kind == KindBitmapButton) {
        e.button = dynamic_cast<wxBitmapButton*>(window);
        if (e.button) {
            // The pictures are taken over here, so the button needs its normal and pressed bitmaps
            // before it is registered. SetChecked later swaps the normal one, and from then on the
            // button could no longer tell which was the original.
            e.offBitmap = e.button->GetBitmapLabel();
            e.onBitmap = e.button->GetBitmapPressed();
            // Without a pressed picture both states look alike, and switching on does not blank
            // the button.
            if (!e.onBitmap.IsOk()) e.onBitmap = e.offBitmap;
        }
    }
    elements_.push_back(e);
    return true;
}

// Accepts a window only if its class fits the kind. A null window fails the cast and is refused
// too, which is why the other methods use a display's window without testing it.
bool GUI_Handler::AddDisplayElement(int kind, int id, wxWindow* window)
{
    bool fits = false;
    switch (kind) {
    case DisplayText: fits = dynamic_cast<wxTextCtrl*>(window) != nullptr; break;
    case DisplayLamp: fits = dynamic_cast<wxLed*>(window) != nullptr; break;
    case DisplaySlider: fits = dynamic_cast<wxSlider*>(window) != nullptr; break;
    case DisplayPicture: fits = dynamic_cast<wxStaticBitmap*>(window) != nullptr; break;
    default: break;
    }
    if (!fits) return false;
    GuiDisplay d;
    d.kind = kind;
    d.id = id;
    d.window = window;
    d.windowId = window->GetId();
    // The feed override's panel gets its colour back when the override leaves 0 %: the
    // colour of the display's parent as registered.
    if (kind == DisplaySlider)
        d.savedBackground = window->GetBackgroundColour();
    else if (id == FeedOverrideDisplay && window->GetParent())
        d.savedBackground = window->GetParent()->GetBackgroundColour();
    displays_.push_back(d);
    return true;
}

void GUI_Handler::LoadStatusIcons()
{
    // The file table is read by icon slot, so its order must follow the icon constants and it must
    // have IconCount entries. A slot without a file keeps its default bitmap.
    for (int i = 0; i < IconCount; ++i)
        if (IconFiles[i]) icons_[i] = PageParts::LoadStatusPicture(IconFiles[i], i == IconAttention ? MarkerSize : 0);
}

int GUI_Handler::RightOf(int id)
{
    for (const ElementRight& r : Rights)
        if (r.id == id) return r.right;
    // Zero means that no right is needed; SetEnabled then skips the check.
    return 0;
}

// The request to enable is only granted if the user has the right; disabling is never held up.
// SetEnabled(1, true) without right 11030000 therefore leaves Start disabled, and IsEnabled(1)
// returns false.
void GUI_Handler::SetEnabled(int id, bool enable)
{
    bool value = enable;
    if (value && id != ElementCamera) {
        const int right = RightOf(id);
        // With no check installed, the request stands as it is.
        if (right != 0 && rightCheck_) value = rightCheck_(right);
    }
    for (GuiElement& e : elements_) {
        if (e.id != id) continue;
        e.enabled = value;
        if (e.window) e.window->Enable(value);
    }
}

// Records the state and brings lamp and control into line with it. Setting the value of a check
// box or toggle button from code sends no event in wxWidgets, so this does not come back as a
// click.
void GUI_Handler::SetChecked(int id, bool on)
{
    for (GuiElement& e : elements_) {
        if (e.id != id) continue;
        e.on = on;
        if (e.lamp) e.lamp->Switch(on);
        if (e.kind == KindToggle) {
            // The torch height control's check box is the one check box switched here; the other
            // numbers of this kind are expected to be toggle buttons.
            if (auto* box = dynamic_cast<wxCheckBox*>(e.window); box && id == ElementThcCheckBox) box->SetValue(on);
            if (auto* toggle = dynamic_cast<wxToggleButton*>(e.window); toggle && id != ElementThcCheckBox)
                toggle->SetValue(on);
        } else if (e.kind == KindBitmapButton && e.button) {
            // The state is shown by exchanging the normal picture, as the pressed one would be
            // seen only while the mouse button is held.
            e.button->SetBitmapLabel(on ? e.onBitmap : e.offBitmap);
        }
    }
}

bool GUI_Handler::IsChecked(int id) const
{
    for (const GuiElement& e : elements_)
        if (e.id == id) return e.on;
    return false;
}

bool GUI_Handler::IsEnabled(int id) const
{
    for (const GuiElement& e : elements_)
        if (e.id == id) return e.enabled;
    return false;
}

// Returns the new state. An unknown number gives false as well, so the caller cannot tell it from
// an element that was just switched off.
bool GUI_Handler::ToggleChecked(int id)
{
    for (const GuiElement& e : elements_) {
        if (e.id != id) continue;
        const bool on = !e.on;
        SetChecked(id, on);
        return on;
    }
    return false;
}

void GUI_Handler::SetElementText(int id, bool show, const wxString& text)
{
    for (GuiElement& e : elements_) {
        if (e.id != id) continue;
        if (e.lamp) e.lamp->Show(show);
        if (!e.window) continue;
        e.window->Show(show);
        // An empty text changes the visibility alone and keeps the label or tooltip;
        // ApplyMachineTypeLayout relies on this.
        if (text.empty()) continue;
        if (e.kind == KindLabel)
            e.window->SetLabel(text);
        else if (e.kind == KindBitmapButton)
            e.window->SetToolTip(text);
    }
}

void GUI_Handler::SetToolTip(int id, const wxString& text)
{
    for (GuiElement& e : elements_)
        if (e.id == id && e.window) e.window->SetToolTip(text);
    // Among the displays, text fields and pictures take the tooltip; sliders and lamps are left
    // out.
    for (GuiDisplay& d : displays_)
        if (d.id == id && (d.kind == DisplayText || d.kind == DisplayPicture)) d.window->SetToolTip(text);
}

void GUI_Handler::SelectOffsetButton(int n)
{
    // The whole group is cleared first, so at most one offset is lit. n = 1 lights element 24; an
    // n outside 0 to 6 leaves the group dark.
    for (int id = ElementOffsetG53; id <= ElementOffsetG59; ++id) SetChecked(id, false);
    if (n >= 0 && n <= ElementOffsetG59 - ElementOffsetG53) SetChecked(ElementOffsetG53 + n, true);
}

int GUI_Handler::FindElementOfWindow(const wxEvent& event) const
{
    for (const GuiElement& e : elements_)
        if (e.windowId == event.GetId()) return e.id;
    // Zero stands for not found, so no element may be registered under the number 0.
    return 0;
}

int GUI_Handler::FindAnyElementOfWindow(const wxEvent& event) const
{
    // Elements come before displays if both have a window with this id.
    if (const int id = FindElementOfWindow(event)) return id;
    for (const GuiDisplay& d : displays_)
        if (d.windowId == event.GetId()) return d.id;
    return 0;
}

// Makes an event look as if it came from the first control with this number. If the number is
// unknown, the event stays unchanged.
void GUI_Handler::CopyElementWindowId(wxCommandEvent& event, int id) const
{
    for (const GuiElement& e : elements_) {
        if (e.id != id) continue;
        event.SetId(e.windowId);
        event.SetEventObject(e.window);
        return;
    }
}

// Writes only when the text differs, which spares the field a redraw on repeated updates. A null
// pointer or a window of another class fails the cast and is passed over.
void GUI_Handler::WriteText(wxWindow* window, const wxString& text)
{
    // ChangeValue: writing a display sends no text event.
    if (auto* field = dynamic_cast<wxTextCtrl*>(window); field && field->GetValue() != text) field->ChangeValue(text);
}

void GUI_Handler::ColourFeedPanel(const wxColour& colour)
{
    wxWindow* panel = nullptr;
    for (const GuiDisplay& d : displays_)
        if (d.id == FeedOverrideDisplay) {
            panel = d.window->GetParent();
            break;
        }
    // The three feed buttons are coloured along with the panel, and they are even when no feed
    // display is registered.
    std::vector<wxWindow*> windows;
    if (panel) windows.push_back(panel);
    for (const GuiElement& e : elements_)
        if ((e.id == ElementFeedUp || e.id == ElementFeedDown || e.id == ElementFeedReset) && e.window)
            windows.push_back(e.window);
    for (wxWindow* w : windows) {
        w->SetBackgroundColour(colour);
        w->Refresh();
    }
    // Paints the panel at once instead of with the next paint event.
    if (panel) panel->Update();
}

wxString GUI_Handler::PercentText(double percent, bool halfSteps)
{
    // Overrides read as whole percents; the torch voltage's steps are half percents.
    if (halfSteps && std::lround(percent * 2.0) % 2 != 0)
        return wxString::Format("%.1f %%", std::round(percent * 2.0) / 2.0);
    return wxString::Format("%ld %%", std::lround(percent));
}

// Shows a numeric value in the way that suits the display: percent text or slider position for the
// overrides, a marker for the soft limits, and on or off for lamps.
void GUI_Handler::UpdateFeedSpindleDisplay(int id, double value)
{
    // These two have methods of their own, ShowEStopState and ShowJogSpeed.
    if (id == StatusPicture || id == JogSpeedDisplay) return;
    if (id == FeedOverrideDisplay || id == SpindleOverrideDisplay || id == ThcAdjustDisplay) {
        if (id == FeedOverrideDisplay) {
            for (GuiDisplay& d : displays_) {
                if (d.id != id) continue;
                // The colour changes only on the step to or from zero: 10 to 0 turns the panel
                // red, 0 to 5 restores it, and 5 to 10 touches nothing. The first feed display
                // holds both the last value and the saved colour, even if several are registered.
                if (d.lastValue == 0.0 && value != 0.0)
                    ColourFeedPanel(d.savedBackground);
                else if (value == 0.0 && d.lastValue != 0.0)
                    ColourFeedPanel(*wxRED);
                d.lastValue = value;
                break;
            }
        }
        for (GuiDisplay& d : displays_) {
            if (d.id != id) continue;
            if (auto* slider = dynamic_cast<wxSlider*>(d.window))
                slider->SetValue(static_cast<int>(std::lround(value)));
            else
                WriteText(d.window, PercentText(value, id == ThcAdjustDisplay));
        }
        return;
    }
    if (id == SoftLimitPicture) {
        for (GuiDisplay& d : displays_)
            if (d.id == id)
                if (auto* picture = dynamic_cast<wxStaticBitmap*>(d.window))
                    picture->SetBitmap(icons_[value == 0.0 ? IconAttention : IconEmpty]);
        return;
    }
    for (GuiDisplay& d : displays_) {
        if (d.id != id) continue;
        // The lamp is switched only if its state really changes, so frequent updates cause no
        // needless work.
        if (auto* lamp = dynamic_cast<wxLed*>(d.window); lamp && lamp->IsOn() != (value != 0.0)) lamp->Switch(value != 0.0);
    }
}

void GUI_Handler::SetDisplayText(int id, const wxString& text)
{
    for (GuiDisplay& d : displays_)
        if (d.id == id && d.kind == DisplayText) WriteText(d.window, text);
}

void GUI_Handler::ShowDisplay(int id, bool show)
{
    for (GuiDisplay& d : displays_)
        if (d.id == id) d.window->Show(show);
}

void GUI_Handler::ShowEStopState(int state)
{
    // The table is static and built once, so it holds the marked source texts; translating them
    // here would fix the language of the first call.
    static const StatusEntry entries[] = {
        {1, IconReset, wxTRANSLATE("Emergency Stop active\nplease release button at the machine")},
        {2, IconDisconnected, wxTRANSLATE("Hardware disconnected\nuse Configuration -> Hardware or double click to reconnect")},
        {3, IconAlarm, wxTRANSLATE("Alarm input triggered\nsee diagnosis page for details")},
        {4, IconSafety, wxTRANSLATE("Safety circuit problem\nplease check hardware and wiring")},
        {5, IconDoor, wxTRANSLATE("Door is open\nplease close before continuing")},
        {6, IconMaintenance, wxTRANSLATE("Attention! Maintenance mode\nLimited operation while door is open")},
        {-1, IconDemo, wxTRANSLATE("Software runs in demo mode\n(no hardware connected)")},
    };
    int icon = IconOk;
    wxString tooltip;
    // Handled outside the table because its text depends on the kind of handwheel. State 7 must
    // not be added to the table, as the loop below would then overwrite this choice.
    if (state == StateHandwheel) {
        icon = IconHandwheel;
        tooltip = handwheelKind_ == UsbHandwheelKind
                      ? _("Handwheel jogging mode is enabled. Set the rotary\nswitch to 'off' to return to normal mode.")
                      : _("Handwheel jogging mode is enabled. Release the\npushbutton to return to normal mode.");
    }
    for (const StatusEntry& entry : entries)
        if (entry.state == state) {
            icon = entry.icon;
            tooltip = wxGetTranslation(entry.tooltip);
        }
    for (GuiDisplay& d : displays_) {
        if (d.id != StatusPicture) continue;
        auto* picture = dynamic_cast<wxStaticBitmap*>(d.window);
        if (!picture) continue;
        picture->Show();
        // If a picture could not be loaded the old one stays, but the tooltip still tells the new
        // state.
        if (icons_[icon].IsOk()) picture->SetBitmap(icons_[icon]);
        picture->SetToolTip(tooltip);
    }
}

// Takes the speed in millimetres per second and shows it per minute: 10 becomes 600 mm/min or
// 23.622 inch/min.
void GUI_Handler::ShowJogSpeed(double speedPerSecond, bool rapid)
{
    constexpr double MillimetresPerInch = 25.4;
    // Below these limits one more decimal is shown. Both are compared with millimetres per second:
    // 0.166666 is about 10 mm/min and 0.423333 about 1 inch/min. A speed of 0.1 thus reads "6.0
    // mm/min".
    constexpr double SlowMillimetres = 0.166666;
    constexpr double SlowInches = 0.423333;
    wxString text;
    if (rapid) {
        text = _("Rapid move");
    } else if (TheGeneralConfig.DisplayInch.Get()) {
        const double value = speedPerSecond * 60.0 / MillimetresPerInch;
        text = wxString::Format(speedPerSecond > SlowInches ? _("%.3f %s") : _("%.4f %s"), value, _("inch/min"));
    } else {
        const double value = speedPerSecond * 60.0;
        text = wxString::Format(speedPerSecond > SlowMillimetres ? _("%.0f %s") : _("%.1f %s"), value, _("mm/min"));
    }
    SetDisplayText(JogSpeedDisplay, text);
    WriteText(secondJogSpeed_, text);
}

void GUI_Handler::SetProgramState(int state, bool enable)
{
    // All three go off first, so at most one of these buttons is left enabled whatever the state
    // was before.
    for (int id : {ElementStart, ElementRunFrom, ElementStop}) SetEnabled(id, false);
    BackEnd* backEnd = ActiveBackEnd.load();
    // A positive state blocks all three buttons, Stop included; the demo state -1 does not.
    const bool noEStop = !backEnd || backEnd->GetEStopState() <= 0;
    // States 1 and 4 offer Start, 2 offers Stop and 3 offers Run-from; any other state leaves the
    // three disabled. Enabling goes through SetEnabled, so the user's rights still count.
    const int group = state == 1 || state == 4 ? ElementStart : state == 2 ? ElementStop : state == 3 ? ElementRunFrom : 0;
    if (group != 0) SetEnabled(group, enable && noEStop);
}

// The torch height controls and the spindle controls replace each other: the plasma cutter shows
// the former, every other machine type the latter.
void GUI_Handler::ApplyMachineTypeLayout()
{
    const bool plasma = TheGeneralConfig.MachineType.Get() == MachinePlasma;
    for (int id : {ElementThcShown, ElementThcSwitch, ElementThcReset, ElementThcDown, ElementThcUp})
        SetElementText(id, plasma, wxEmptyString);
    for (int id : {ElementLengthComp, ElementSpindleCw, ElementSpindleReset, ElementSpindleDown, ElementSpindleUp})
        SetElementText(id, !plasma, wxEmptyString);
    // The M4 and M7 buttons follow their own settings, whatever the machine type.
    SetElementText(ElementSpindleCcw, TheGeneralConfig.DisplayM4.Get(), wxEmptyString);
    SetElementText(ElementMist, TheGeneralConfig.DisplayM7.Get(), wxEmptyString);
    ShowDisplay(SpindleOverrideDisplay, !plasma);
    ShowDisplay(ThcAdjustDisplay, plasma);
}

void GUI_Handler::OnButton(wxCommandEvent& event)
{
    const int id = FindAnyElementOfWindow(event);
    // Drops events from unknown windows, which come as 0, and numbers above LastElement.
    if (id < 1 || id > LastElement || !frame_) return;
    switch (id) {
    case ElementFeedUp: frame_->IncreaseFeedOverride(); break;
    case ElementFeedDown: frame_->DecreaseFeedOverride(); break;
    case ElementSpindleUp: frame_->IncreaseSpindleOverride(); break;
    case ElementSpindleDown: frame_->DecreaseSpindleOverride(); break;
    case ElementFeedReset: frame_->SetFeedOverride(ResetPercent); break;
    case ElementSpindleReset: frame_->SetSpindleOverride(ResetPercent); break;
    case ElementJogUp: frame_->IncreaseJogFeed(); break;
    case ElementJogDown: frame_->DecreaseJogFeed(); break;
    case ElementThcReset: frame_->SetThcAdjust(ResetPercent); break;
    case ElementThcDown: frame_->DecreaseThcAdjust(); break;
    case ElementThcUp: frame_->IncreaseThcAdjust(); break;
    // The element is switched first, and the frame then receives the new state.
    case ElementMaintenance: frame_->OnMaintenanceMode(ToggleChecked(ElementMaintenance)); break;
    default:
        // The offsets are passed on from 0, so element 25 selects offset 2; the screen keys count
        // from 1, so element 48 becomes key 1. Other numbers, such as Start, do nothing here.
        if (id >= ElementOffsetG53 && id <= ElementOffsetG59)
            frame_->SelectOffset(id - ElementOffsetG53);
        else if (id >= ElementKeyF1 && id <= ElementKeyF3)
            frame_->DispatchScreenButton(id - ElementKeyF1 + 1);
        break;
    }
}

int GUI_Handler::CountElements(int id) const
{
    int n = 0;
    for (const GuiElement& e : elements_) n += e.id == id;
    return n;
}

int GUI_Handler::CountDisplays(int id) const
{
    int n = 0;
    for (const GuiDisplay& d : displays_) n += d.id == id;
    return n;
}

int GUI_Handler::KindOfElement(int id) const
{
    for (const GuiElement& e : elements_)
        if (e.id == id) return e.kind;
    // Unknown numbers give -1.
    return -1;
}

int GUI_Handler::KindOfDisplay(int id) const
{
    for (const GuiDisplay& d : displays_)
        if (d.id == id) return d.kind;
    return -1;
}

std::vector<wxLed*> GUI_Handler::LampsOf(int id) const
{
    std::vector<wxLed*> lamps;
    for (const GuiElement& e : elements_)
        if (e.id == id && e.lamp) lamps.push_back(e.lamp);
    return lamps;
}

std::vector<wxWindow*> GUI_Handler::WindowsOf(int id) const
{
    std::vector<wxWindow*> windows;
    for (const GuiElement& e : elements_)
        if (e.id == id) windows.push_back(e.window);
    for (const GuiDisplay& d : displays_)
        if (d.id == id) windows.push_back(d.window);
    return windows;
}
