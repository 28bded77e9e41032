/*
 * Decodes a pendant with axis selector, hand wheel and keys, and composes the binary block for its
 * display. The selector decides what a wheel detent means: a plain count, a jog of the chosen
 * axis, or a change of an override. ReportReceived handles selector, wheel and key in that order,
 * so each works with the state set before it. A wheel jog is announced once and then runs on the
 * wheel position alone, until a selector change or a stop ends the announcement. The display side
 * reads the atomics and the shared query state.
 */
#include "pendant/USB_XHC.h"

#include "pendant/PendantCoding.h"
#include "core/GeneralConfig.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"

#include <algorithm>
#include <cmath>

namespace {

const PendantIdentity XhcIdentity{0x10CE, 0xEB70, "USB_XHC Init", "USB_XHC Init failed", "USB_XHC Init OK",
                                  "XHC-HID-Thread deleted"};

// Device key code of each key table entry.
constexpr std::array<int, 18> DeviceKey = {23, 22, 1, 2, 3, 4, 12, 6, 7, 8, 9, 10, 11, 5, 13, 14, 15, 16};
// Table entries with their own rule.
constexpr int KeyResetOverride = 0;
// These are table indices, not device codes: entry 2 is the key the device reports as 1.
constexpr int KeyAxisCommand = 2;
constexpr int KeyHalf = 7;
constexpr int KeyAxisZero = 8;
constexpr int KeyWheelMode = 14;

constexpr double OverrideMax = 150.0;

} // namespace

USB_XHC::USB_XHC(wxEvtHandler* mainWindow, WheelJogParameters wheelJog, const PendantReaderFactory& makeReader)
    : PendantBase(mainWindow, PendantQueries::XHC, XhcIdentity), wheelJog_(std::move(wheelJog))
{
    // Set before the reader starts, because ReportReceived writes the same code from the reader
    // thread and a later call here could overwrite it.
    queries_.SetSelectorCode(SelectorOff);
    StartReader(makeReader, ReaderModeKeysAndWheel);
}

// Ends the reader while this class's members and its ReportReceived still exist; the base
// destructor would be too late.
USB_XHC::~USB_XHC() { DestroyMe(); }

void USB_XHC::ReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t timeStamp)
{
    if (length != ReportLength) return;
    RCEvent event;
    int mask = 0;
    bool post = false;

    const int selector = report[3];
    if (selector != selector_.load()) {
        switch (selector) {
        case SelectorX: axisIndex_ = 0; break;
        case SelectorY: axisIndex_ = 1; break;
        case SelectorZ: axisIndex_ = 2; break;
        case SelectorA: axisIndex_ = 3; break;
        case SelectorOff:
        case SelectorSpindle:
        case SelectorFeed: axisIndex_ = -1; break;
        // An unlisted selector code is stored below but leaves the axis as it was.
        default: break;
        }
        selector_.store(selector);
        queries_.SetSelectorCode(selector);
        // The next detent has to announce the jog again, for the newly chosen axis. Until then the
        // event's axis -1 says that none is jogged.
        SetAnnounced(false);
        mask |= RCJogAxis;
        event.SetAxis(-1);
        post = true;
    }

    // The byte is signed: 0x02 is two detents forward, 0xFF is one back.
    const int detents = static_cast<std::int8_t>(report[4]);
    if (detents != 0) {
        // Unsigned wrap-around does the subtraction: adding -1 as 0xFFFFFFFF lowers the counter by
        // one. It counts in every selector position.
        counter_ += static_cast<std::uint32_t>(detents);
        switch (selector_.load()) {
        case SelectorOff:
            mask |= RCWheelCount;
            event.SetWheelCount(detents);
            post = true;
            break;
        case SelectorX:
        case SelectorY:
        case SelectorZ:
        case SelectorA:
            // Every detent passes the running counter and its time on, but only the first after a
            // selection posts an event. The position is handed over before that event is posted.
            SetHandWheelPos(counter_, timeStamp);
            if (!IsAnnounced()) {
                mask |= RCJogAxis;
                // The event's counter field carries the wheel mode here, not the wheel position.
                event.SetAxis(axisIndex_).SetCounter(wheelMode_).SetChangeMask(mask);
                Post(event);
                SetAnnounced(true);
            }
            break;
        case SelectorSpindle:
            // Half a percent per detent, kept within 0..150: 100 and three detents back give 98.5,
            // while 149.5 and two forward stop at 150.
            spindleOverride_.store(std::clamp(spindleOverride_.load() + detents / 2.0, 0.0, OverrideMax));
            mask |= RCSpindleOverride;
            event.SetSpindleOverride(spindleOverride_.load());
            post = true;
            break;
        case SelectorFeed:
            feedOverride_.store(std::clamp(feedOverride_.load() + detents / 2.0, 0.0, OverrideMax));
            mask |= RCFeedOverride;
            event.SetFeedOverride(feedOverride_.load());
            post = true;
            break;
        default: break;
        }
    }
    event.SetChangeMask(mask);
    if (post) Post(event);
    DecodeKeys(report[1]);
}

void USB_XHC::DecodeKeys(int key)
{
    for (int i = 0; i < KeyCount; ++i) {
        // The report names one key, so at most one entry is pressed, and a code outside the table,
        // such as 0, releases them all. Changes post in table order: going from device key 2 to 1
        // posts the press of entry 2 before the release of entry 3.
        const bool pressed = key == DeviceKey[static_cast<std::size_t>(i)];
        if (pressed_[static_cast<std::size_t>(i)] == pressed) continue;
        pressed_[static_cast<std::size_t>(i)] = pressed;

        RCEvent event;
        int mask = RCKey;
        int code = 0;
        bool selectionChanging = false;
        switch (i) {
        case KeyResetOverride:
            // Acts only with the selector on one of the overrides; elsewhere the event carries
            // code 0 and no override.
            if (selector_.load() == SelectorSpindle) {
                spindleOverride_.store(100.0);
                event.SetSpindleOverride(100.0);
                mask |= RCSpindleOverride;
            } else if (selector_.load() == SelectorFeed) {
                feedOverride_.store(100.0);
                event.SetFeedOverride(100.0);
                mask |= RCFeedOverride;
            }
            break;
        case KeyAxisCommand:
            // Selector X gives 200 and A gives 203; without an axis the code is 0.
            code = axisIndex_ >= 0 ? 200 + axisIndex_ : 0;
            selectionChanging = true;
            break;
        case KeyHalf:
            if (pressed && axisIndex_ >= 0) HalveWorkCoordinate(axisIndex_);
            break;
        case KeyAxisZero: code = axisIndex_ >= 0 ? 100 + axisIndex_ : 0; break;
        case KeyWheelMode:
            // The mode flips between 0 and 1 on the release, not the press.
            if (!pressed) {
                wheelMode_ = wheelMode_ == 0 ? 1 : 0;
                double step = queries_.GetShownStep();
                double speed = 0.0;
                // Tested first, since calling an empty std::function throws. The shown step
                // changes only when the callback returns true.
                if (wheelJog_ && wheelJog_(step, speed, axisIndex_, wheelMode_)) queries_.SetStepSize(step);
                selectionChanging = true;
            }
            break;
        default:
            code = i + 1;
            selectionChanging = true;
            break;
        }
        // The stop is announced before the key is posted, so a command from this key follows the
        // end of the wheel jog.
        if (selectionChanging && IsHandWheelJogActive()) AnnounceWheelStop();
        event.SetChangeMask(mask).SetKeyCode(code).SetKeyPressed(pressed);
        Post(event);
    }
}

void USB_XHC::HalveWorkCoordinate(int axis)
{
    // The offset change runs on the GUI thread, with the guards of an axis reset.
    RCEvent event(RCEventType, RC_HALVE_EVENT);
    event.SetAxis(axis);
    PostToMainWindow(event);
}

std::array<std::uint8_t, USB_XHC::DisplayLength> USB_XHC::ComposeDisplay() const
{
    std::array<std::uint8_t, DisplayLength> block{};
    block[0] = 0xFE;
    block[1] = 0xFD;
    block[2] = 0x0F;

    const double feedOverride = feedOverride_.load();
    const double spindleOverride = spindleOverride_.load();
    BackEnd* machine = ActiveBackEnd.load();
    const MachineState* state = ActiveMachineState.load();
    const bool inch = TheGeneralConfig.DisplayInch;
    const bool homed = state && state->TestFlag(HomedFlag);

    AxisVector machinePos = machine ? machine->GetCurrentPosition() : AxisVector();
    // Must precede the inch conversion: the transformation gets the machine position in
    // millimetres, and both results are converted afterwards.
    AxisVector workPos = state ? state->GetCurrentTransformation().ToProgram(machinePos) : machinePos;
    if (inch)
        for (int axis : {AxisX, AxisY, AxisZ}) {
            machinePos[axis] = MillimetresToInches(machinePos[axis]);
            workPos[axis] = MillimetresToInches(workPos[axis]);
        }
    // The display has three places per position, so A takes the place of X while it is selected.
    // The inch loop leaves A unconverted.
    const int first = selector_.load() == SelectorA ? AxisA : AxisX;
    // Coordinates are four bytes apart: work positions from byte 3, machine positions from byte
    // 15. The two-byte words follow from 27.
    EncodeDisplayCoordinate(workPos[first], &block[3]);
    EncodeDisplayCoordinate(workPos[AxisY], &block[7]);
    EncodeDisplayCoordinate(workPos[AxisZ], &block[11]);
    EncodeDisplayCoordinate(machinePos[first], &block[15]);
    EncodeDisplayCoordinate(machinePos[AxisY], &block[19]);
    EncodeDisplayCoordinate(machinePos[AxisZ], &block[23]);
    PutDisplayWord(&block[27], std::floor(feedOverride));
    PutDisplayWord(&block[29], std::floor(spindleOverride));
    // The programmed feed scaled by the override: 1200 at 50 percent shows 600. Unlike the
    // percentage above, the factor keeps its half percents.
    PutDisplayWord(&block[31], machine ? machine->GetFeed() * feedOverride / 100.0 : 0.0);
    PutDisplayWord(&block[33], machine ? machine->GetSpindleSpeed() * spindleOverride / 100.0 : 0.0);
    int step = XhcStepCode(queries_.GetShownStep());
    // An announced wheel jog takes precedence over the homed mark: a step code of 2 becomes 0x62
    // while jogging, 0x52 when only homed, and stays 2 otherwise.
    if (IsAnnounced())
        step += 0x60;
    else if (homed)
        step += 0x50;
    block[35] = static_cast<std::uint8_t>(step);
    block[36] = inch ? 0x80 : 0;
    return block;
}

bool USB_XHC::UpdateDisplay()
{
    const auto block = ComposeDisplay();
    // The block is handed over on every call, without a comparison with the last one, and the
    // caller gets the result of the sending.
    return SendXhcBlock(block.data(), block.size(),
                        [this](const std::uint8_t* data, std::size_t length) { return SendFeature(data, length); });
}

bool USB_XHC::ClearDisplay()
{
    return SendXhcClear([this](const std::uint8_t* data, std::size_t length) { return SendFeature(data, length); });
}
