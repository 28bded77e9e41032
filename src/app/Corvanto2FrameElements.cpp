// The main window's pages at work: the registration of their buttons and displays with
// the GUI handler, the overrides and the torch-height adjust, the jog speed, the jog
// buttons (press and hold), and the section captions that show on high windows.
#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"
#include "app/FramePictures.h"
#include "app/GUI_Handler.h"
#include "app/PageRules.h"
#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "coregui/HeldButton.h"
#include "coregui/PageLayout.h"
#include "machine/BackEnd.h"
#include "runctl/JogSettings.h"
#include "runctl/ManualControl.h"
#include "widgets/wxLed.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/statbmp.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>

#include <algorithm>

using namespace FrameIds;

namespace {

// Rights of the setters (silent checks).
constexpr int RightOverrideFeed = 11050100;
constexpr int RightOverrideSpindle = 11050200;

// A jog button: the axis (or the screen direction of the X/Y buttons, -1 otherwise), the
// direction, and the jog-arrow picture it shows.
struct JogButton {
    const wxWindowID* id;
    int screenDirection; // 0..7 counter-clockwise from X+; -1: an axis button
    int axis;
    int direction;
    int picture;
};
// In the order the buttons are bound.
const JogButton JogButtons[] = {
    {&ID_JOGXUP, 0, 0, 1, JogArrowRightPlus},      {&ID_XUPYUP, 1, 0, 1, JogArrowUpRight},
    {&ID_JOGYUP, 2, 1, 1, JogArrowUpPlus},         {&ID_XDOWNYUP, 3, 0, -1, JogArrowUpLeft},
    {&ID_JOGXDOWN, 4, 0, -1, JogArrowLeftMinus},   {&ID_XDOWNYDOWN, 5, 0, -1, JogArrowDownLeft},
    {&ID_JOGYDOWN, 6, 1, -1, JogArrowDownMinus},   {&ID_XUPYDOWN, 7, 0, 1, JogArrowDownRight},
    {&ID_JOGZUP, -1, 2, 1, JogArrowUpPlus},        {&ID_JOGZDOWN, -1, 2, -1, JogArrowDownMinus},
    {&ID_JOGACW, -1, 3, -1, JogArrowCwMinus},      {&ID_JOGACCW, -1, 3, 1, JogArrowCcwPlus},
    {&ID_JOGBCW, -1, 4, -1, JogArrowCwMinus},      {&ID_JOGBCCW, -1, 4, 1, JogArrowCcwPlus},
    {&ID_JOGCCW, -1, 5, -1, JogArrowCwMinus},      {&ID_JOGCCCW, -1, 5, 1, JogArrowCcwPlus},
    {&ID_JOGUUP, -1, 6, 1, JogArrowRightPlus},     {&ID_JOGUDOWN, -1, 6, -1, JogArrowLeftMinus},
    {&ID_JOGVUP, -1, 7, 1, JogArrowUpPlus},        {&ID_JOGVDOWN, -1, 7, -1, JogArrowDownMinus},
    {&ID_JOGWUP, -1, 8, 1, JogArrowUpPlus},        {&ID_JOGWDOWN, -1, 8, -1, JogArrowDownMinus},
};


// After a spin step the speed lies between the listed ones: the list loses its selection.
// The spin button only steers: its value goes back to the middle of its range, so that both
// arrows always answer (at an end of its range GTK refuses the step, and rapid and the
// speeds under one unit per second would stand there). It goes back once the step is
// through: set inside its own handler, GTK reports the value once more after the handler,
// which the button takes for a further step, and the steps then chase each other.
void ShowSpinStep(wxWindow* frame)
{
    if (auto* speeds = dynamic_cast<wxListBox*>(frame->FindWindow(ID_LISTBOX1))) speeds->SetSelection(wxNOT_FOUND);
    if (auto* spin = dynamic_cast<wxSpinButton*>(frame->FindWindow(ID_SPINBUTTON1)))
        spin->CallAfter([spin] { spin->SetValue(spin->GetMin() + (spin->GetMax() - spin->GetMin()) / 2); });
}

} // namespace

void Corvanto2Frame::RegisterElements()
{
    GUI_Handler& g = *guiHandler_;
    // The switch lamps were made program page first, then Jog/Setup page.
    auto lampOf = [&](int element, bool jogPage) -> wxLed* {
        bool skip = jogPage;
        for (const auto& [id, lamp] : switchLamps_) {
            if (id != element) continue;
            if (!skip) return lamp;
            skip = false;
        }
        return nullptr;
    };
    auto button = [&](int element, wxWindowID id, wxLed* lamp = nullptr) {
        g.AddElement(GUI_Handler::KindBitmapButton, element, FindWindow(id), 0, lamp);
    };
    button(1, ID_BITMAPBUTTON4);
    button(4, ID_BITMAPBUTTON5);
    button(2, ID_BITMAPBUTTON7);
    button(6, ID_BITMAPBUTTON6);
    button(12, ID_BITMAPBUTTON8);
    button(5, ID_BITMAPBUTTON9);
    button(7, ID_BITMAPBUTTON1, lampOf(7, false));
    button(8, ID_BITMAPBUTTON18, lampOf(8, false));
    button(10, ID_BITMAPBUTTON19, lampOf(10, false));
    button(9, ID_BITMAPBUTTON20, lampOf(9, false));
    button(7, ID_BITMAPBUTTON47, lampOf(7, true));
    button(8, ID_BITMAPBUTTON48, lampOf(8, true));
    button(10, ID_BITMAPBUTTON49, lampOf(10, true));
    button(9, ID_BITMAPBUTTON50, lampOf(9, true));
    button(43, ID_BITMAPBUTTON23, lampOf(43, false));
    button(43, ID_BITMAPBUTTON51, lampOf(43, true));
    for (wxWindowID id : {ID_BITMAPBUTTON3, ID_BITMAPBUTTON34, ID_BITMAPBUTTON36, ID_BITMAPBUTTON35}) button(11, id);
    for (wxWindowID id : {ID_BITMAPBUTTON10, ID_BITMAPBUTTON45}) button(13, id);
    button(15, ID_BITMAPBUTTON13);
    button(14, ID_BITMAPBUTTON11);
    button(18, ID_BITMAPBUTTON12);
    button(17, ID_BITMAPBUTTON16);
    button(16, ID_BITMAPBUTTON14);
    button(19, ID_BITMAPBUTTON15);
    button(21, ID_BITMAPBUTTON21);
    button(20, ID_BITMAPBUTTON22);
    button(45, ID_BITMAPBUTTON52);
    button(46, ID_BITMAPBUTTON53);
    button(44, ID_BITMAPBUTTON54);
    for (wxWindowID id : {ID_BITMAPBUTTON2, ID_BITMAPBUTTON37, ID_BITMAPBUTTON38}) button(22, id);
    for (wxWindowID id : {ID_BITMAPBUTTON24, ID_BITMAPBUTTON39, ID_BITMAPBUTTON44}) button(40, id);
    button(47, ID_BITMAPBUTTON55);
    const wxWindowID offsets[] = {ID_BITMAPBUTTON26, ID_BITMAPBUTTON27, ID_BITMAPBUTTON28, ID_BITMAPBUTTON29,
                                  ID_BITMAPBUTTON30, ID_BITMAPBUTTON31, ID_BITMAPBUTTON32};
    for (int i = 0; i < 7; ++i) button(23 + i, offsets[i]);
    button(48, ID_BITMAPBUTTON58);
    button(49, ID_BITMAPBUTTON57);
    button(50, ID_BITMAPBUTTON56);
    button(48, ID_BITMAPBUTTON59);
    button(49, ID_BITMAPBUTTON60);
    button(50, ID_BITMAPBUTTON61);
    button(51, ID_BITMAPBUTTON33);

    auto display = [&](int kind, int number, wxWindow* window) { g.AddDisplayElement(kind, number, window); };
    display(GUI_Handler::DisplayText, GUI_Handler::FeedOverrideDisplay, FindWindow(ID_TEXTCTRL8));
    display(GUI_Handler::DisplayText, GUI_Handler::SpindleOverrideDisplay, FindWindow(ID_TEXTCTRL9));
    display(GUI_Handler::DisplayText, GUI_Handler::ThcAdjustDisplay, FindWindow(ID_TEXTCTRL10));
    display(GUI_Handler::DisplayText, GUI_Handler::JogSpeedDisplay, FindWindow(ID_TEXTCTRL6));
    for (wxWindowID id : {ID_STATICBITMAP2, ID_STATICBITMAP5, ID_STATICBITMAP3, ID_STATICBITMAP8})
        display(GUI_Handler::DisplayPicture, GUI_Handler::StatusPicture, FindWindow(id));
    for (wxWindowID id : {ID_STATICBITMAP1, ID_STATICBITMAP4})
        display(GUI_Handler::DisplayPicture, GUI_Handler::SoftLimitPicture, FindWindow(id));
    display(GUI_Handler::DisplayText, GUI_Handler::ToolDisplay, FindWindow(ID_TEXTCTRL1));
    for (wxLed* lamp : alarmLamps1_) display(GUI_Handler::DisplayLamp, GUI_Handler::AlarmLamp1, lamp);
    for (wxLed* lamp : alarmLamps2_) display(GUI_Handler::DisplayLamp, GUI_Handler::AlarmLamp2, lamp);
    g.SetSecondJogSpeedField(FindWindow(ID_TEXTCTRL7));
}

// --- Overrides and the torch-height adjust ---

void Corvanto2Frame::IncreaseFeedOverride() { SetFeedOverride(PageRules::StepOverride(feedOverride_, true, true)); }
void Corvanto2Frame::DecreaseFeedOverride() { SetFeedOverride(PageRules::StepOverride(feedOverride_, false, true)); }

void Corvanto2Frame::SetFeedOverride(double percent)
{
    if (!guiHandler_->HasRight(RightOverrideFeed) || percent == feedOverride_) return;
    const double before = feedOverride_;
    feedOverride_ = std::clamp(percent, PageRules::OverrideMin, PageRules::OverrideMax);
    if (manualControl_) manualControl_->NoteFeedOverride(before, feedOverride_);
    guiHandler_->UpdateFeedSpindleDisplay(GUI_Handler::FeedOverrideDisplay, feedOverride_);
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->SetFeedOverride(feedOverride_);
}

void Corvanto2Frame::IncreaseSpindleOverride()
{
    SetSpindleOverride(PageRules::StepOverride(spindleOverride_, true, false));
}

void Corvanto2Frame::DecreaseSpindleOverride()
{
    SetSpindleOverride(PageRules::StepOverride(spindleOverride_, false, false));
}

void Corvanto2Frame::SetSpindleOverride(double percent)
{
    if (!guiHandler_->HasRight(RightOverrideSpindle) || percent == spindleOverride_) return;
    spindleOverride_ = std::clamp(percent, PageRules::OverrideMin, PageRules::OverrideMax);
    guiHandler_->UpdateFeedSpindleDisplay(GUI_Handler::SpindleOverrideDisplay, spindleOverride_);
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->SetSpindleOverride(spindleOverride_);
}

void Corvanto2Frame::IncreaseThcAdjust() { SetThcAdjust(PageRules::StepThcAdjust(thcAdjust_, true)); }
void Corvanto2Frame::DecreaseThcAdjust() { SetThcAdjust(PageRules::StepThcAdjust(thcAdjust_, false)); }

void Corvanto2Frame::SetThcAdjust(double percent)
{
    if (!guiHandler_->HasRight(RightOverrideSpindle) || percent == thcAdjust_) return;
    thcAdjust_ = percent;
    guiHandler_->UpdateFeedSpindleDisplay(GUI_Handler::ThcAdjustDisplay, thcAdjust_);
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->SetThcAdjust(thcAdjust_);
}

// --- Jog speed ---

void Corvanto2Frame::IncreaseJogFeed()
{
    jogSettings_->SetSpeedCap(TheMachineConfig.MaxAxisVelocity.Get());
    jogSettings_->IncreaseSpeed();
    RefreshJogSpeedDisplay();
}

void Corvanto2Frame::DecreaseJogFeed()
{
    jogSettings_->SetSpeedCap(TheMachineConfig.MaxAxisVelocity.Get());
    jogSettings_->DecreaseSpeed();
    RefreshJogSpeedDisplay();
}

void Corvanto2Frame::OnJogFeedSpinUp(wxSpinEvent&)
{
    IncreaseJogFeed();
    ShowSpinStep(this);
}

void Corvanto2Frame::OnJogFeedSpinDown(wxSpinEvent&)
{
    DecreaseJogFeed();
    ShowSpinStep(this);
}

// --- Jog buttons ---

void Corvanto2Frame::BindJogButtons()
{
    for (const JogButton& b : JogButtons) {
        auto* button = dynamic_cast<wxBitmapButton*>(FindWindow(*b.id));
        if (!button) continue;
        button->SetBitmapLabel(jogArrows_.GetBitmap(b.picture));
        BindJogButton(button);
    }
    if (auto* centre = dynamic_cast<wxStaticBitmap*>(FindWindow(ID_STATICBITMAP6)))
        centre->SetBitmap(jogArrows_.GetBitmap(JogAxisCross0));
    LayOutPage(FindWindow(ID_PANEL3));
}

void Corvanto2Frame::BindJogButton(wxWindow* button)
{
    button->Bind(wxEVT_LEFT_DOWN, &Corvanto2Frame::OnJogMouse, this);
    button->Bind(wxEVT_LEFT_UP, &Corvanto2Frame::OnJogMouse, this);
    button->Bind(wxEVT_LEAVE_WINDOW, &Corvanto2Frame::OnJogMouse, this);
}

void Corvanto2Frame::OnJogMouse(wxMouseEvent& event)
{
    event.Skip();
    auto* button = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!button || event.LeftUp() || event.Leaving() || !IsInsideJogButton(button->GetId())) {
        if (jogMouseButton_) {
            Hotkey_JogStop();
            jogMouseButton_ = nullptr;
        }
        return;
    }
    LogMessage(LogUserMessage, "UserAction: JogMouseClick");
    if (!event.LeftDown()) return;
    for (const JogButton& b : JogButtons) {
        if (*b.id != button->GetId()) continue;
        jogMouseButton_ = button;
        if (b.screenDirection < 0) {
            const int axis = b.axis > AxisC ? TheAxisAssignment.GetAxisOfId(b.axis + 1) : b.axis;
            if (axis >= 0) Hotkey_JogStart(axis, b.direction, -1, -1, 0);
            break;
        }
        // The pad turns by the quarter turns of the XY orientation.
        const int code = JogSettings::TurnCompassCode(b.screenDirection, TheMachineConfig.OrientXY.Get());
        const int dx = JogSettings::CompassX(code);
        const int dy = JogSettings::CompassY(code);
        if (dx != 0 && dy != 0)
            Hotkey_JogStart(0, dx, -1, 1, dy);
        else if (dx != 0)
            Hotkey_JogStart(0, dx, -1, -1, 0);
        else
            Hotkey_JogStart(1, dy, -1, -1, 0);
        break;
    }
}

void Corvanto2Frame::SuperviseMouseJog()
{
    // The leave and the release may never reach the button (LeftHeldOver), and the jog
    // would run on to the end of its travel: a jog the mouse started runs only while the
    // left button is held over the jog button that started it.
    if (!jogMouseButton_ || LeftHeldOver(*jogMouseButton_)) return;
    LogMessage(LogUserMessage, "UserAction: JogMouseLost");
    Hotkey_JogStop();
    jogMouseButton_ = nullptr;
}

// --- Section captions ---

void Corvanto2Frame::ShowSectionCaptions(bool show)
{
    bool changed = false;
    for (wxStaticText* caption : sectionCaptions_) {
        if (caption->IsShown() == show) continue;
        caption->Show(show);
        changed = true;
    }
    if (changed)
        if (wxWindow* panel = FindWindow(ID_PANEL1)) {
            for (wxWindow* page : notebook_->GetChildren()) LayOutPage(page);
            panel->Layout();
        }
}
