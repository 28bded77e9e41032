/*
 * Decodes two kinds of report that share one set of fields. ReportReceived keeps axis, mode and
 * speed from the first interface and posts key events; WheelReportReceived uses those fields to
 * announce a jog through ComputeWheelJog and applies the override wheels. A changed selector or
 * key ends a running jog, so the next detents announce one with the new values.
 */
#include "pendant/VAZIREVUR.h"

#include "core/MachineConfig.h"

#include <algorithm>
#include <vector>

namespace {

const PendantIdentity VazirevurIdentity{0x04D8, 0x0666, "VAZIREVUR Init", "VAZIREVUR Init failed",
                                        "VAZIREVUR Init OK", nullptr};

constexpr double OverrideMax = 150.0;
constexpr double OverridePerDetent = 3.0;
constexpr double MinContinuousStep = 0.01;

// A key: its byte and bit in the first interface's report, and its code (plus the axis
// index where marked), in the order the decoder goes through them.
struct KeyBit {
    int byte;
    std::uint8_t bit;
    int code;
    bool plusAxis;
};
// The position in this table is also the key's slot in keyBits_ and pressedCode_, so a new entry
// needs KeyCount raised too. The bits used here in bytes 6 and 7 are distinct from the selector
// bits that ReportReceived tests in them.
constexpr std::array<KeyBit, 9> Keys = {{{7, 0x40, 100, false},
                                         {6, 0x01, 101, false},
                                         {5, 0x04, 120, true},
                                         {5, 0x40, 110, true},
                                         {5, 0x20, 104, false},
                                         {5, 0x02, 105, false},
                                         {5, 0x10, 106, false},
                                         {5, 0x08, 107, false},
                                         {7, 0x01, 108, false}}};

} // namespace

VAZIREVUR::VAZIREVUR(wxEvtHandler* mainWindow, const PendantReaderFactory& makeReader)
    : PendantBase(mainWindow, PendantQueries::Vazirevur, VazirevurIdentity)
{
    // enabled_ is still false here, so wheel reports are dropped until EnableEventHandler is
    // called for the main window.
    StartReader(makeReader, ReaderModeTwoInterfaces);
}

VAZIREVUR::~VAZIREVUR() { DestroyMe(); }

void VAZIREVUR::EnableEventHandler(bool enable, wxEvtHandler* handler)
{
    PendantBase::EnableEventHandler(enable, handler);
    // The wheel follows the main window's events only: a teaching dialog that enables
    // itself during a modal section does not let the wheel move the machine.
    if (handler != MainWindow()) return;
    enabled_.store(enable);
    // Clearing the announcement makes the first detents after enabling announce a jog again.
    if (!enable) SetAnnounced(false);
}

void VAZIREVUR::ReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t)
{
    if (length != ReportLength) return;
    const std::uint8_t selectors = report[7];
    const std::uint8_t modes = report[6];
    bool changed = false;

    // The first matching bit wins in the order tested, and no bit means no axis. A selector byte
    // of 0x20 gives axis 2.
    int axis = -1;
    if (selectors & 0x10)
        axis = 0;
    else if (selectors & 0x08)
        axis = 1;
    else if (selectors & 0x20)
        axis = 2;
    else if (selectors & 0x04)
        axis = 3;
    axisIndex_ = axis;
    if (axis != lastAxis_) {
        lastAxis_ = axis;
        changed = true;
    }

    // Acts on each report that has the bit set, not just on the one where it appears.
    if (selectors & 0x02) {
        feedOverride_ = 100.0;
        SendFeedOverride();
    }

    // With neither bit set the mode stays as it was; with both, stepped wins because it is tested
    // last. The speed below works the same way: a byte of 0x48 selects stepped mode at speed 3.
    if (modes & 0x04) stepMode_ = false;
    if (modes & 0x40) stepMode_ = true;
    if (stepMode_ != lastStepMode_) {
        lastStepMode_ = stepMode_;
        changed = true;
    }
    if (modes & 0x20) speed_ = 1;
    if (modes & 0x10) speed_ = 2;
    if (modes & 0x08) speed_ = 3;
    if (speed_ != lastSpeed_) {
        lastSpeed_ = speed_;
        changed = true;
    }
    if (changed && IsHandWheelJogActive()) AnnounceWheelStop();

    // Keys: their bits are clear while held. Each key that changed gets its own event.
    std::vector<RCEvent> events;
    // Events are collected first so that a running jog is ended before any of them is posted.
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        const bool bit = (report[Keys[i].byte] & Keys[i].bit) != 0;
        if (bit == keyBits_[i]) continue;
        keyBits_[i] = bit;
        const bool pressed = !bit;
        const int code = Keys[i].code + (Keys[i].plusAxis ? axisIndex_ : 0);
        // A release repeats the code of its press: key 120 pressed at axis 1 posts 121 and
        // releases 121 even after the selector moved. With no press stored, the code is worked out
        // from the present axis.
        if (pressed || pressedCode_[i] == 0) pressedCode_[i] = code;
        RCEvent event;
        event.SetChangeMask(RCKey).SetKeyCode(pressedCode_[i]).SetKeyPressed(pressed);
        events.push_back(event);
    }
    if (events.empty()) return;
    if (IsHandWheelJogActive()) AnnounceWheelStop();
    for (const RCEvent& event : events) Post(event);
}

void VAZIREVUR::WheelReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t timeStamp)
{
    if (length != ReportLength || !enabled_.load()) return;
    // Signed like the override bytes below: 0xFE means two detents backwards.
    const int detents = static_cast<std::int8_t>(report[1]);
    if (detents != 0) {
        counter_ += static_cast<std::uint32_t>(detents);
        if (axisIndex_ >= 0) {
            SetHandWheelPos(counter_, timeStamp);
            // Announced again once the back end's wheel jog has ended.
            if (!(IsAnnounced() && IsHandWheelJogActive())) {
                double velocity = 0.0;
                double step = 0.0;
                ComputeWheelJog(velocity, step);
                RCEvent event;
                event.SetChangeMask(RCJogAxis).SetAxis(axisIndex_).SetStepSize(step).SetJogVelocity(velocity).SetCounter(-1);
                Post(event);
                SetAnnounced(true);
            }
        }
    } else if (IsHandWheelJogActive()) {
        // Reached for a report that carries only override detents too, so turning an override
        // wheel by itself ends a running jog.
        AnnounceWheelStop();
    }
    if (const int feed = static_cast<std::int8_t>(report[2]); feed != 0) {
        // Two detents back from 100 give 94. Going up, 148 is followed by 150 rather than 151, and
        // the next detent down gives 147.
        feedOverride_ = std::clamp(feedOverride_ + OverridePerDetent * feed, 0.0, OverrideMax);
        SendFeedOverride();
    }
    if (const int spindle = static_cast<std::int8_t>(report[3]); spindle != 0) {
        spindleOverride_ = std::clamp(spindleOverride_ + OverridePerDetent * spindle, 0.0, OverrideMax);
        SendSpindleOverride();
    }
}

void VAZIREVUR::ComputeWheelJog(double& velocity, double& step) const
{
    // Leaves both outputs as the caller set them; the index is -1 while no axis is selected.
    if (axisIndex_ < 0 || axisIndex_ >= NumAxes) return;
    const double a = TheMachineConfig.Axes[static_cast<std::size_t>(axisIndex_)].MaxVelocity.Get() * 2.0 / 3.0;
    velocity = 0.0;
    step = 0.0;
    if (stepMode_) {
        static constexpr double SteppedStep[] = {0.01, 0.1, 1.0};
        // Keeps the table index in range. Speed is 0 until a speed bit has been seen, and then
        // velocity and step stay zero.
        if (speed_ >= 1 && speed_ <= 3) {
            velocity = a * 0.05;
            step = SteppedStep[speed_ - 1];
        }
        return;
    }
    // With a maximum velocity of 3000, a is 2000: speed 1 gives velocity 200 and step 5, speed 2
    // gives 1000 and 50, speed 3 gives 1800 and 90.
    switch (speed_) {
    case 1:
        velocity = a * 0.1;
        step = a * 0.0025;
        break;
    case 2:
        velocity = a * 0.5;
        step = velocity * 0.05;
        break;
    case 3:
        velocity = a * 0.9;
        step = velocity * 0.05;
        break;
    default: break;
    }
    // Applies to speed 0 as well, which yields velocity 0 with a step of 0.01.
    step = std::max(step, MinContinuousStep);
}

// Posts the resulting percentage, not the change, so a repeated event does no further adjustment.
void VAZIREVUR::SendFeedOverride()
{
    RCEvent event;
    event.SetChangeMask(RCFeedOverride).SetFeedOverride(feedOverride_);
    Post(event);
}

// The spindle has no reset bit like the feed's, so its value changes only through its own wheel.
void VAZIREVUR::SendSpindleOverride()
{
    RCEvent event;
    event.SetChangeMask(RCSpindleOverride).SetSpindleOverride(spindleOverride_);
    Post(event);
}
