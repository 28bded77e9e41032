/*
 * Turns each eight-byte report into wheel jogs, key events and override changes, and composes the
 * display from the same state. ReportReceived handles the axis selector and the wheel first and
 * calls DecodeKeys last, which handles keys, step mode and step selector. A jog announced from a
 * report therefore uses the step selector and mode that earlier reports left. The display side
 * reads only the atomic fields, while the plain ones belong to the reader's path.
 */
#include "pendant/USB_XHC04B.h"

#include "pendant/PendantCoding.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"

#include <algorithm>
#include <cmath>

namespace {

const PendantIdentity Xhc04bIdentity{0x10CE, 0xEB93, "USB_XHC04B Init", "USB_XHC04B Init failed",
                                     "USB_XHC04B Init OK", nullptr};

constexpr int AxisSelectorFirst = 17; // X; up to 22, C
constexpr int AxisSelectorLast = 22;
constexpr int KeyAxisCommand = 1;
constexpr int KeyContinuous = 14;
constexpr int KeyStepped = 15;
// Fn combinations carry the second key's code plus 100, so Fn with key 4 arrives here as 104.
constexpr int FnFeedUp = 104;
constexpr int FnFeedDown = 105;
constexpr int FnSpindleUp = 106;
constexpr int FnSpindleDown = 107;
constexpr double OverrideFactor = 1.1;
constexpr double OverrideMax = 150.0;
constexpr double OverrideMin = 1.0;
// Takes effect when the continuous velocity is below 0.2, because the step is a twentieth of the
// velocity.
constexpr double MinContinuousStep = 0.01;

bool IsAxisSelector(int code) { return code >= AxisSelectorFirst && code <= AxisSelectorLast; }

// Keys that pass their own code on and end a running wheel jog.
bool IsCommandKey(int k)
{
    // The gaps are handled elsewhere in DecodeKeys: 1 is the axis key, 12 is Fn itself, 14 and 15
    // set the step mode, and 104 to 107 change the overrides.
    return (k >= 2 && k <= 11) || k == 13 || k == 16 || (k >= 108 && k <= 111) || k == 113;
}

} // namespace

USB_XHC04B::USB_XHC04B(wxEvtHandler* mainWindow, const PendantReaderFactory& makeReader)
    : PendantBase(mainWindow, PendantQueries::XHC04B, Xhc04bIdentity)
{
    // Set before the reader starts, since ReportReceived writes the same selector code from then
    // on.
    queries_.SetSelectorCode(axisSelector_);
    StartReader(makeReader, ReaderModeKeysAndWheel);
}

USB_XHC04B::~USB_XHC04B() { DestroyMe(); }

void USB_XHC04B::ReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t timeStamp)
{
    // The fixed indices below, up to report[6], rely on this check.
    if (length != ReportLength) return;
    // The wheel byte is signed: 0xFF is one detent backwards, not 255.
    const int detents = static_cast<std::int8_t>(report[6]);
    LogMessage(LogIoInfo, "XHC06-Event: ID:%d, Btn1:%d, Btn2:%d, StepMode:%d, Wheel:%d, WheelMode:%d", report[0],
               report[2], report[3], report[4], detents, report[5]);

    const int selector = report[5];
    // A code that is neither off nor an axis leaves axisIndex_ as it was, but still stops the
    // wheel from jogging, because the test further down looks at axisSelector_. Selector 19 gives
    // axis index 2.
    if (selector != axisSelector_) {
        if (selector == AxisSelectorOff)
            axisIndex_.store(-1);
        else if (IsAxisSelector(selector))
            axisIndex_.store(selector - AxisSelectorFirst);
        axisSelector_ = selector;
        queries_.SetSelectorCode(selector);
        // The selector moved while the wheel turned: this report's detents are dropped.
        AnnounceWheelStop();
    } else if (detents != 0) {
        // Unsigned addition wraps, so adding a converted -1 takes one off the counter. It also
        // counts while no axis is selected, although the position is then not handed on.
        counter_ += static_cast<std::uint32_t>(detents);
        if (IsAxisSelector(axisSelector_)) {
            SetHandWheelPos(counter_, timeStamp);
            // Velocity and step are posted once per announcement; later detents only move the hand
            // wheel position.
            if (!IsAnnounced()) {
                double velocity = 0.0;
                double step = 0.0;
                ComputeWheelJog(velocity, step);
                RCEvent event;
                event.SetChangeMask(RCJogAxis)
                    .SetAxis(axisIndex_.load())
                    .SetStepSize(step)
                    .SetJogVelocity(velocity)
                    .SetCounter(-1);
                Post(event);
                SetAnnounced(true);
            }
        }
    }
    DecodeKeys(report);
}

void USB_XHC04B::DecodeKeys(const std::uint8_t* report)
{
    int k = report[2];
    // Fn alone, or with a second key outside 4 to 13, counts as no key and so releases whatever
    // was held.
    if (k == FnKey) {
        const int second = report[3];
        if (second >= 4 && second <= 13) {
            k = second + 100;
            fnCombination_ = true;
        } else {
            k = 0;
        }
    } else if (fnCombination_) {
        // The report after an Fn combination yields no key.
        k = 0;
        fnCombination_ = false;
    }

    // A release is posted as RCKey whatever mask the press had, with the stored code: the axis key
    // pressed at axis 2 posts 202 and releases 202 even if the selector has moved since.
    auto postRelease = [this] {
        RCEvent release;
        release.SetChangeMask(RCKey).SetKeyCode(pendingCode_).SetKeyPressed(false);
        Post(release);
        pendingKey_ = 0;
        pendingCode_ = 0;
    };

    // Returns before the step selector is compared, so a selector move in this same report is
    // noticed with the next one.
    if (k == 0 && pendingKey_ != 0) {
        postRelease();
        return;
    }
    // Another key in place of the held one: the held one is released first.
    if (k != 0 && pendingKey_ != 0 && k != pendingKey_) postRelease();
    if (k != 0) pendingKey_ = k;

    int code = 0;
    int mask = RCKey;
    bool selectionChanging = false;
    const int axis = axisIndex_.load();
    if (k == KeyAxisCommand) {
        code = axis >= 0 ? 200 + axis : 0;
    } else if (IsCommandKey(k)) {
        code = k;
        selectionChanging = true;
    } else if (k == KeyContinuous || k == KeyStepped) {
        // The mode keys post no press, so the pending key is cleared to keep a release from
        // following.
        pendingKey_ = 0;
        stepMode_.store(k == KeyStepped);
        return;
    } else if (k == FnFeedUp || k == FnFeedDown) {
        const double feed = feedOverride_.load();
        // Steps are multiplicative: 100 goes to 110, 121, 133.1, 146.41 and then stops at 150. One
        // step down from there gives about 136.4, not 146.41.
        feedOverride_.store(k == FnFeedUp ? std::min(feed * OverrideFactor, OverrideMax)
                                          : std::max(feed / OverrideFactor, OverrideMin));
        code = k;
        mask = RCFeedOverride;
    } else if (k == FnSpindleUp || k == FnSpindleDown) {
        const double spindle = spindleOverride_.load();
        spindleOverride_.store(k == FnSpindleUp ? std::min(spindle * OverrideFactor, OverrideMax)
                                                : std::max(spindle / OverrideFactor, OverrideMin));
        code = k;
        mask = RCSpindleOverride;
    }
    // Compared before the return for "no key", so that turning the selector alone still ends a
    // running jog.
    if (report[4] != stepSelector_) {
        stepSelector_ = report[4];
        selectionChanging = true;
    }
    if (selectionChanging && IsHandWheelJogActive()) AnnounceWheelStop();
    if (k == 0) return;
    pendingCode_ = code;
    RCEvent event;
    event.SetChangeMask(mask).SetKeyCode(code).SetKeyPressed(true);
    if (mask == RCFeedOverride) event.SetFeedOverride(feedOverride_.load());
    if (mask == RCSpindleOverride) event.SetSpindleOverride(spindleOverride_.load());
    Post(event);
}

// Velocity is a share of two thirds of the axis' maximum. With a maximum of 3000 the base is 2000:
// selector 14 gives velocity 100 with step 0.01 in step mode, and velocity 100 with step 5 in
// continuous mode.
void USB_XHC04B::ComputeWheelJog(double& velocity, double& step) const
{
    const int axis = axisIndex_.load();
    // Leaves both outputs untouched, so the caller must set them beforehand, as ReportReceived
    // does with zeros.
    if (axis < 0 || axis >= NumAxes) return;
    const double a = TheMachineConfig.Axes[static_cast<std::size_t>(axis)].MaxVelocity.Get() * 2.0 / 3.0;
    struct Position {
        int selector;
        double steppedFactor;
        double steppedStep;
        double continuousFactor;
    };
    static constexpr Position Positions[] = {{13, 0.02, 0.001, 0.02}, {14, 0.05, 0.01, 0.05}, {15, 0.05, 0.1, 0.1},
                                             {16, 0.05, 1.0, 0.3},    {26, 0.05, 1.0, 0.6},   {27, 0.05, 1.0, 0.9},
                                             {28, 0.05, 1.0, 0.9}};
    velocity = 0.0;
    step = 0.0;
    // A selector code not in the table, such as the initial 0, leaves velocity and step at zero.
    for (const Position& p : Positions) {
        if (p.selector != stepSelector_) continue;
        if (stepMode_.load()) {
            velocity = a * p.steppedFactor;
            step = p.steppedStep;
        } else {
            velocity = a * p.continuousFactor;
            step = std::max(velocity * 0.05, MinContinuousStep);
        }
        return;
    }
}

std::array<std::uint8_t, USB_XHC04B::DisplayLength> USB_XHC04B::ComposeDisplay() const
{
    // Starts zeroed, so bytes not written below go out as 0.
    std::array<std::uint8_t, DisplayLength> block{};
    block[0] = 0xFE;
    block[1] = 0xFD;
    // Rounded down to whole percent: 146.41 is shown as 146.
    PutDisplayWord(&block[16], std::floor(feedOverride_.load()));
    PutDisplayWord(&block[18], std::floor(spindleOverride_.load()));

    // Each pointer is loaded once, so the one tested is the one used. Without a back end the
    // position is a default AxisVector.
    BackEnd* machine = ActiveBackEnd.load();
    const MachineState* state = ActiveMachineState.load();
    AxisVector position = machine ? machine->GetCurrentPosition() : AxisVector();
    std::uint8_t flags = 0;
    if (state && state->GetCurrTransNum() != 0)
        position = state->GetCurrentTransformation().ToProgram(position);
    else
        flags |= 0x80;
    // Bit 0x80 marks a position shown without a program transformation. Continuous mode without
    // one gives 0x82, step mode with one gives 0x01.
    flags |= stepMode_.load() ? 0x01 : 0x02;
    block[3] = flags;

    // Three coordinates fit, so the selector picks the group: index 3 and up shows the three from
    // AxisA, the others, including -1 for off, the three from AxisX. They start at bytes 4, 8 and
    // 12.
    const int first = axisIndex_.load() > 2 ? AxisA : AxisX;
    const bool inch = TheGeneralConfig.DisplayInch;
    for (int i = 0; i < 3; ++i) {
        const double value = position[first + i];
        EncodeDisplayCoordinate(inch ? MillimetresToInches(value) : value, &block[4 + 4 * static_cast<std::size_t>(i)]);
    }
    return block;
}

bool USB_XHC04B::UpdateDisplay()
{
    const auto block = ComposeDisplay();
    return SendXhcBlock(block.data(), block.size(),
                        [this](const std::uint8_t* data, std::size_t length) { return SendFeature(data, length); });
}

// Also called from AfterInit. It reads none of the fields this class adds, so it needs no earlier
// report.
bool USB_XHC04B::ClearDisplay()
{
    return SendXhcClear([this](const std::uint8_t* data, std::size_t length) { return SendFeature(data, length); });
}
