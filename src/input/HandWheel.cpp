/*
 * Turns a pendant's buttons, wheel and knobs into jogs, override changes and program starts, and
 * sends lights and texts back to it. Mode is at the centre: the button handlers change it, Poll
 * acts on it and picks the display text, and ClearModeOutputs switches off the lights that belong
 * to it. Requests go to Frame and to the active back end, which may be absent. Poll has to be
 * called repeatedly, since it also reads the wheel and drives the blinking.
 */
#include "input/HandWheel.h"

#include "core/AxisAssignment.h"
#include "core/AxisIds.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"
#include "io/ZemtModule.h"
#include "machine/BackEnd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// HandwheelType while the module's handwheel logic exists, and without one.
constexpr int HandwheelTypeModule = 1;
constexpr int HandwheelTypeNone = 0;
// The positions of a slot: its value right-aligned in this width.
constexpr size_t ValueWidth = 11;
// The unit of a rotary axis: the degree sign of the display's character set and a blank.
constexpr const char* DegreeUnit = "\xB0 ";

bool EnaAlways() { return TheMachineConfig.WheelEnaAlways.Get(); }

// May be null. Callers load the pointer once into a local, so that the null test and the calls
// after it use the same pointer even if ActiveBackEnd changes in between.
BackEnd* Machine() { return ActiveBackEnd.load(); }

// The feed knob's percent: 0 gives 0, 500 gives 100, 1000 gives 150.
int FeedPercentOfKnob(int f) { return f <= HandWheel::KnobCentre ? (2 * f + 5) / 10 : (f + 505) / 10; }

// The spindle knob's percent: 0 gives 50, 500 gives 100, 1000 gives 150.
int SpindlePercentOfKnob(int s) { return (s + 505) / 10; }

// Accepts a knob reading that moved more than the dead band, or stands at the centre; a
// smaller move is taken only when it keeps the percent. The percent goes to `apply` once
// the knobs were read before.
template <typename Apply>
void TakeKnob(int reading, int percent, int& lastReading, int& lastPercent, bool primed, Apply apply)
{
    // A small move that would change the percent leaves lastReading in place, so slow turning adds
    // up until it exceeds the dead band, while jitter within the band changes nothing. The centre
    // is exempt, so its percent can be reached exactly.
    if (std::abs(reading - lastReading) > HandWheel::KnobDeadBand || reading == HandWheel::KnobCentre) {
        if (percent != lastPercent) {
            if (primed) apply(percent);
            // Stored even before the knobs are primed: the first reading then serves as the
            // reference and does not overwrite the override in force.
            lastPercent = percent;
        }
        lastReading = reading;
    } else if (percent == lastPercent) {
        lastReading = reading;
    }
}

std::string PadRight(std::string text, size_t width)
{
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

} // namespace

HandWheel::HandWheel(HandWheelFrame* frame, ZemtModule* module) : Frame(frame), Module(module)
{
    // Slots are filled from 0 in axis order, without gaps; the rest keep -1, which marks them as
    // empty. If axes 0, 1 and 3 exist and are marked for the handwheel, slot 2 holds axis 3. Once
    // SlotCount slots are taken, further axes get none.
    SlotAxis.fill(-1);
    SlotLetter.fill(' ');
    TheGeneralConfig.HandwheelType.Set(HandwheelTypeModule);
    int slot = 0;
    for (int axis = 0; axis < NumAxes && slot < SlotCount; ++axis) {
        if (!TheAxisAssignment.HasAxis(axis) || !TheMachineConfig.Axes[static_cast<size_t>(axis)].HandwheelAxis.Get())
            continue;
        const std::string name = TheAxisAssignment.GetAxisName(axis);
        SlotAxis[static_cast<size_t>(slot)] = axis;
        SlotLetter[static_cast<size_t>(slot)] = name.empty() ? ' ' : name[0];
        SlotUnit[static_cast<size_t>(slot)] = IsRotaryAxisId(TheAxisAssignment.GetAxisId(axis)) ? DegreeUnit
                                               : TheGeneralConfig.DisplayInch.Get()             ? "in"
                                                                                                : "mm";
        ++slot;
    }
}

HandWheel::~HandWheel() { TheGeneralConfig.HandwheelType.Set(HandwheelTypeNone); }

int HandWheel::GetSlotAxis(int slot) const
{
    return slot >= 0 && slot < SlotCount ? SlotAxis[static_cast<size_t>(slot)] : -1;
}

bool HandWheel::IsKnobModule() const { return Module && Module->GetVariant() == ZemtModule::HandsetVariant; }

bool HandWheel::IsConfirmMode(int mode)
{
    return mode == ModeConfirmStart || mode == ModeConfirmStartFeed || mode == ModeConfirmStartSpindle;
}

void HandWheel::SetIndicator(int signal, bool on)
{
    if (BackEnd* machine = Machine()) machine->ForceOutput(signal, on);
}

// ---- Modes ------------------------------------------------------------------------------

void HandWheel::ResetMode(bool keepOverride)
{
    if (keepOverride && (Mode == ModeFeed || Mode == ModeSpindle)) return;
    ClearModeOutputs();
    Mode = ModeIdle;
    // For a module without knobs, an empty LastText makes the next Poll send the display-on word
    // and the text again, even if the text is the same.
    LastText.clear();
}

void HandWheel::SetEnabled(bool on)
{
    Enabled = on;
    if (!on) ResetMode(false);
}

void HandWheel::Shutdown()
{
    ResetMode(false);
    if (BackEnd* machine = Machine()) {
        machine->SetHandWheelLeds(0);
        machine->SetHandWheelText("");
    }
}

void HandWheel::OnProgramStart()
{
    // The toggle would switch the feed mode off if it were on already. From ModeConfirmStart it
    // leads to ModeConfirmStartFeed, so a waiting start prompt stays.
    if (Mode != ModeFeed && Mode != ModeConfirmStartFeed) ToggleOverrideMode(true);
}

void HandWheel::ClearModeOutputs()
{
    // Must run while Mode and Slot still hold their old values, as they tell which lights to
    // switch off. The combined modes fall back to their plain override mode here; the others keep
    // Mode, and OnAxisButton and OnSpeedButton rely on that when they test for ModeJog afterwards.
    switch (Mode) {
    case ModeJog:
        SetIndicator(FirstAxisLed + Slot, false);
        SetIndicator(SpeedLed, false);
        break;
    case ModeConfirmStart: SetIndicator(StartLed, false); break;
    case ModeFeed: SetIndicator(FeedLed, false); break;
    case ModeSpindle: SetIndicator(SpindleLed, false); break;
    case ModeConfirmStartFeed:
        SetIndicator(StartLed, false);
        SetIndicator(FeedLed, false);
        Mode = ModeFeed;
        break;
    case ModeConfirmStartSpindle:
        SetIndicator(StartLed, false);
        SetIndicator(SpindleLed, false);
        Mode = ModeSpindle;
        break;
    default: break;
    }
}

// With EnaAlways a button counts only while the enable button is held. Without it, holding the
// enable button is what runs the jog, so the other buttons are shut out while one is active.
bool HandWheel::PassesGate() const { return EnaAlways() ? EnableHeld : !JogActive; }

void HandWheel::JogPause()
{
    // Without EnaAlways there is nothing to stop, as PassesGate has already turned the caller away
    // during a jog. Stopping sets ModeIdle, so a caller that needs the old mode tests it first.
    if (EnaAlways()) StopWheelJog();
}

void HandWheel::EnterJogMode()
{
    // Without an axis in the selected slot there is nothing to jog: no -1 reaches the
    // jog parameters or the back end.
    const int axis = SlotAxis[static_cast<size_t>(Slot)];
    if (axis < 0) return;
    Mode = ModeJog;
    Tick = 0;
    Frame->GetWheelJogParameters(JogStep, JogSpeed, axis, SpeedToggle ? 0 : 1);
    SetIndicator(SpeedLed, SpeedToggle);
    SetIndicator(FirstAxisLed + Slot, true);
    // With the enable button already down no new press will come, so the jog starts here;
    // otherwise OnEnableButton starts it.
    if (EnaAlways() && EnableHeld) StartWheelJog();
}

void HandWheel::StartWheelJog()
{
    if (!Frame->HandwheelMode(true)) return;
    if (BackEnd* machine = Machine())
        machine->HandWheelJog(true, SlotAxis[static_cast<size_t>(Slot)], JogStep, JogSpeed, true);
    JogActive = true;
}

void HandWheel::StopWheelJog()
{
    if (!JogActive) return;
    Frame->HandwheelMode(false);
    if (BackEnd* machine = Machine()) machine->HandWheelJog(false, 0, 0.0, 0.0, true);
    JogActive = false;
    ClearModeOutputs();
    Mode = ModeIdle;
}

void HandWheel::ToggleOverrideMode(bool feed)
{
    // Kept because ClearModeOutputs turns a combined mode into its plain one. The spindle button
    // pressed in ModeConfirmStartFeed matches none of the first three cases and ends in plain
    // ModeSpindle, so the pending start is dropped.
    const int found = Mode;
    const int own = feed ? ModeFeed : ModeSpindle;
    const int combined = feed ? ModeConfirmStartFeed : ModeConfirmStartSpindle;
    const int led = feed ? FeedLed : SpindleLed;
    ClearModeOutputs();
    Tick = 0;
    if (found == ModeConfirmStart) {
        Mode = combined;
        SetIndicator(StartLed, true);
        SetIndicator(led, true);
        // Takes the present wheel position as the base, so turns made before this mode began do
        // not change the override.
        SyncCounter();
    } else if (found == combined) {
        Mode = ModeConfirmStart;
        SetIndicator(StartLed, true);
    } else if (found == own) {
        Mode = ModeIdle;
    } else {
        Mode = own;
        SetIndicator(led, true);
        SyncCounter();
    }
}

// ---- Buttons ----------------------------------------------------------------------------

void HandWheel::OnAxisButton()
{
    if (!PassesGate() || MachineBusy) return;
    if (!HasSlotAxis()) {
        LogMessage(LogUserWarning, "Handwheel axis: no axis has a handwheel slot");
        return;
    }
    ClearModeOutputs();
    if (Mode == ModeJog) {
        JogPause();
        // The search wraps round: with axes in slots 0 to 2 and Slot at 2, it passes over any
        // empty slots and takes slot 0. A single axis is found again at the last step.
        for (int k = 1; k <= SlotCount; ++k) {
            const int next = (Slot + k) % SlotCount;
            if (SlotAxis[static_cast<size_t>(next)] != -1) {
                Slot = next;
                break;
            }
        }
    } else if (!Frame->CheckHoming()) {
        ResetMode(false);
        return;
    }
    EnterJogMode();
}

void HandWheel::OnSpeedButton()
{
    if (!PassesGate() || MachineBusy) return;
    if (!HasSlotAxis()) {
        LogMessage(LogUserWarning, "Handwheel speed: no axis has a handwheel slot");
        return;
    }
    ClearModeOutputs();
    // The first press only enters jog mode at the speed last chosen; further presses in that mode
    // switch the speed.
    if (Mode == ModeJog) {
        JogPause();
        SpeedToggle = !SpeedToggle;
    } else if (!Frame->CheckHoming()) {
        ResetMode(false);
        return;
    }
    EnterJogMode();
}

void HandWheel::OnZeroButton()
{
    if (!PassesGate()) return;
    // Noted before JogPause, which may end the jog mode. With EnaAlways the enable button is held
    // at this point, so EnterJogMode below starts the paused jog again.
    const bool wasJog = Mode == ModeJog;
    JogPause();
    if (!wasJog) return;
    const int axis = SlotAxis[static_cast<size_t>(Slot)];
    if (!MachineBusy && axis >= 0) Frame->ResetAxis(axis);
    EnterJogMode();
}

void HandWheel::OnFeedButton()
{
    if (!PassesGate()) return;
    JogPause();
    ToggleOverrideMode(true);
}

void HandWheel::OnSpindleButton()
{
    if (!PassesGate()) return;
    JogPause();
    ToggleOverrideMode(false);
}

void HandWheel::OnStartButton()
{
    // With EnaAlways a press counts while the machine is busy, so that it can stop, or while the
    // enable button is held. A press that gets as far as the start prompt thus has the button
    // held, which the immediate start at the end relies on.
    if (EnaAlways() ? !(MachineBusy || EnableHeld) : JogActive) return;
    if (IsConfirmMode(Mode)) {
        ResetMode(false);
        return;
    }
    if (MachineBusy) {
        Frame->StopButton();
        return;
    }
    if (!Frame->IsStartEnabled()) return;
    ResetMode(true);
    Mode = Mode == ModeFeed ? ModeConfirmStartFeed : Mode == ModeSpindle ? ModeConfirmStartSpindle : ModeConfirmStart;
    SetIndicator(StartLed, true);
    // The enable button is held already: the start goes on at once.
    if (IsKnobModule() && EnaAlways()) OnEnableButton(true);
}

void HandWheel::OnEnableButton(bool pressed)
{
    EnableHeld = pressed;
    SetIndicator(EnableLed, pressed);
    switch (Mode) {
    case ModeJog: {
        JogActive = pressed;
        Tick = 0;
        const int axis = SlotAxis[static_cast<size_t>(Slot)];
        if (axis >= 0 && Frame->HandwheelMode(pressed))
            if (BackEnd* machine = Machine()) machine->HandWheelJog(pressed, axis, JogStep, JogSpeed, true);
        break;
    }
    case ModeConfirmStart:
    case ModeConfirmStartFeed:
    case ModeConfirmStartSpindle:
        if (!pressed) {
            JogActive = false;
            break;
        }
        SetIndicator(StartLed, false);
        // The mode leaves the confirm state before StartButton is called, so an OnProgramStart
        // during that call meets a plain override mode or idle. After ModeConfirmStartFeed the
        // feed mode simply stays on.
        Mode = Mode == ModeConfirmStartFeed ? ModeFeed : Mode == ModeConfirmStartSpindle ? ModeSpindle : ModeIdle;
        Frame->StartButton();
        break;
    case ModeFeed:
        if (pressed && !EnaAlways()) {
            // A low feed is left alone: 80 percent goes to 100, 30 percent stays at 30.
            if (Frame->GetFeedOverride() >= 50.0) Frame->SetFeedOverride(100.0);
            break;
        }
        JogActive = false;
        break;
    case ModeSpindle:
        if (pressed && !EnaAlways()) {
            Frame->SetSpindleOverride(100.0);
            break;
        }
        JogActive = false;
        break;
    default: JogActive = false; break;
    }
}

void HandWheel::OnPanicButton() { ResetMode(false); }

void HandWheel::OnDoorButton()
{
    if (!PassesGate() || MachineBusy) return;
    JogPause();
    Frame->GetManualMoveState();
}

void HandWheel::OnCoolantButton()
{
    if (PassesGate()) Frame->ToggleOutput(CoolantFlood);
}

// With EnaAlways set and the enable button up, a press stops instead of moving. The park, measure
// and home buttons follow the same rule.
void HandWheel::OnOriginButton()
{
    if (EnableHeld || !EnaAlways())
        Frame->MoveToZero();
    else
        Frame->StopButton();
}

void HandWheel::OnParkButton()
{
    if (EnableHeld || !EnaAlways())
        Frame->MoveToPark();
    else
        Frame->StopButton();
}

void HandWheel::OnMeasureButton()
{
    if (EnableHeld || !EnaAlways())
        Frame->RunUserMacro(MeasureMacro);
    else
        Frame->StopButton();
}

void HandWheel::OnHomeButton()
{
    if (EnableHeld || !EnaAlways())
        Frame->HomeAxes(-1);
    else
        Frame->StopButton();
}

// ---- The wheel and the knobs ------------------------------------------------------------

int HandWheel::ReadDetents()
{
    BackEnd* machine = Machine();
    const int counter = machine ? machine->GetHandWheelValue(WheelCounterValue) : CounterBase;
    if (EnaAlways() && !EnableHeld) {
        // The base follows the wheel while the enable button is up, so turns made in that time are
        // not applied later.
        CounterBase = counter;
        return 0;
    }
    // The base stays one count behind the reading, so a reversal needs one count more.
    const int detents = (counter - CounterBase) / CountsPerDetent;
    // If CountsPerDetent were 4, 8 counts would give 2 detents and move the base by 7. The next
    // detent in the same direction then comes after 3 counts, one in the other direction after 5,
    // so a wheel resting on the edge does not flicker between two values.
    if (detents > 0) CounterBase += CountsPerDetent * detents - 1;
    if (detents < 0) CounterBase += CountsPerDetent * detents + 1;
    if (detents != 0) Tick = 0;
    return detents;
}

void HandWheel::SyncCounter()
{
    if (BackEnd* machine = Machine()) CounterBase = machine->GetHandWheelValue(WheelCounterValue);
}

void HandWheel::StepOverride(bool feed)
{
    const int detents = ReadDetents();
    if (feed)
        Frame->SetFeedOverride(Frame->GetFeedOverride() + detents);
    else
        Frame->SetSpindleOverride(Frame->GetSpindleOverride() + detents);
}

void HandWheel::PollKnobs()
{
    BackEnd* machine = Machine();
    // The last readings are kept while the enable button is up, so a knob moved beyond the dead
    // band in that time takes effect once the button is held.
    if (!machine || (EnaAlways() && !EnableHeld)) return;
    const int feed = machine->GetHandWheelValue(FeedKnobValue);
    const int spindle = machine->GetHandWheelValue(SpindleKnobValue);
    const int selector = machine->GetHandWheelValue(SpeedSelectorValue);
    if (selector != LastSpeedSelector) {
        Frame->SelectJogSpeed(selector);
        LastSpeedSelector = selector;
    }
    TakeKnob(feed, FeedPercentOfKnob(feed), LastFeedKnob, LastFeedPercent, KnobsPrimed,
             [this](int percent) { Frame->SetFeedOverride(percent); });
    TakeKnob(spindle, SpindlePercentOfKnob(spindle), LastSpindleKnob, LastSpindlePercent, KnobsPrimed,
             [this](int percent) { Frame->SetSpindleOverride(percent); });
    KnobsPrimed = true;
}

// ---- The poll ---------------------------------------------------------------------------

void HandWheel::Poll()
{
    BackEnd* machine = Machine();
    if (!machine) return;
    // The wheel's own jog keeps the machine busy; to the wheel only another activity counts.
    const bool busy = machine->IsBusy() && !machine->IsHandWheelJogActive();
    // Written only on a change, so that the light of a blinking start prompt is not overwritten at
    // each poll.
    if (busy != MachineBusy) {
        SetIndicator(StartLed, busy);
        MachineBusy = busy;
    }
    std::string text;
    switch (Mode) {
    case ModeIdle: text = FormatPositions(); break;
    case ModeJog:
        text = FormatPositions();
        // The jog itself runs in the back end: this keeps the base current and restarts
        // the blink.
        ReadDetents();
        break;
    case ModeConfirmStart: text = FormatStartPrompt(); break;
    case ModeFeed:
        StepOverride(true);
        text = FormatOverrides();
        break;
    case ModeSpindle:
        StepOverride(false);
        text = FormatOverrides();
        break;
    case ModeConfirmStartFeed:
        text = FormatStartPrompt();
        StepOverride(true);
        break;
    case ModeConfirmStartSpindle:
        text = FormatStartPrompt();
        StepOverride(false);
        break;
    default: break;
    }
    if (IsKnobModule()) {
        PollKnobs();
        if (IsConfirmMode(Mode)) {
            if (Tick == BlinkHalf) SetIndicator(StartLed, false);
            if (Tick == BlinkLast) SetIndicator(StartLed, true);
        }
    } else if (text != LastText) {
        if (LastText.empty()) machine->SetHandWheelLeds(DisplayOnWord);
        LastText = text;
        machine->SetHandWheelText(text);
    }
    // Tick goes up one step per poll to BlinkLast and back to 0; blinking texts are hidden above
    // BlinkHalf. While disabled it stays at 0, so they are shown steadily.
    if (++Tick > BlinkLast || !Enabled) Tick = 0;
}

// ---- Display texts ----------------------------------------------------------------------

std::string HandWheel::FormatPositions()
{
    AxisVector position;
    Frame->GetWorkPosition(position);
    // Shows the group of three that contains the selected slot: Slot 4 shows slots 3 to 5.
    const int first = Slot < 3 ? 0 : 3;
    std::string text;
    for (int slot = first; slot < first + 3; ++slot) {
        const size_t s = static_cast<size_t>(slot);
        if (SlotAxis[s] < 0) {
            text.append(LineLength, ' ');
            continue;
        }
        std::string value;
        // In the hidden half of the blink the value stays empty and the padding below makes it 11
        // blanks, so the row does not shift. A row has 1 + 1 + 11 + 1 + 2 = 16 characters unless
        // its value is longer than 11.
        if (!(Mode == ModeJog && slot == Slot && Tick > BlinkHalf)) value = DoubleToString(position[SlotAxis[s]], 4, false);
        if (value.size() < ValueWidth) value.insert(0, ValueWidth - value.size(), ' ');
        text += SlotLetter[s];
        text += ':';
        text += value;
        text += ' ';
        text += SlotUnit[s];
    }
    return text;
}

std::string HandWheel::FormatOverrides()
{
    const bool blink = Tick > BlinkHalf;
    char part[64];
    std::string text;
    std::snprintf(part, sizeof part, "S:%8d  ", static_cast<int>(RoundToInt(Frame->GetDisplayedSpindleSpeed())));
    text += part;
    // The four blanks are as wide as a percent of up to three digits with its sign, so the text
    // after it keeps its place.
    if (Mode == ModeSpindle && blink) {
        text += "    ";
    } else {
        std::snprintf(part, sizeof part, "%3d%%", static_cast<int>(RoundToInt(Frame->GetSpindleOverride())));
        text += part;
    }
    std::snprintf(part, sizeof part, "F:%8d  ", static_cast<int>(RoundToInt(Frame->GetDisplayedFeed())));
    text += part;
    if (Mode == ModeFeed && blink) {
        text += "    ";
    } else {
        std::snprintf(part, sizeof part, "%3d%%", static_cast<int>(RoundToInt(Frame->GetFeedOverride())));
        text += part;
    }
    text += SlotLetter[static_cast<size_t>(Slot)];
    text += ": Step=";
    text += DoubleToString(JogStep, 4, true);
    text += SlotUnit[static_cast<size_t>(Slot)];
    return PadRight(std::move(text), TextLength);
}

// The blanks pad each of the three parts to 16 characters, the width of a row in FormatPositions;
// a translation needs the same padding to keep its lines apart.
std::string HandWheel::FormatStartPrompt() { return Translate("Confirm start   with enable     button          "); }
