/*
 * Turns the 9-byte reports of a joystick remote into override, jog and key events, and composes
 * the text record for its display. On the reader thread ReportReceived compares each report with
 * the previous one, so that events tell of changes: overrides first, then the joystick, then the
 * buttons. Selector, axis pair and mode feed UpdateJogSettings, whose velocities and step travel
 * with the joystick presses. On the GUI thread UpdateDisplay reads the machine state and the
 * atomics the decoder writes, without a lock.
 */
#include "pendant/USB_Analoge_RC.h"

#include "pendant/PendantCoding.h"
#include "core/AxisAssignment.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"

#include <algorithm>

namespace {

const PendantIdentity AnalogeIdentity{0x04D8, 0xED16, "Analoge RemoteControl Init",
                                      "Analoge RemoteControl Init failed", "Analoge RemoteControl Init OK", nullptr};

constexpr std::uint8_t Unset = 0xAA;
// Bit of each key in the 24-bit key word. Key codes are made from the index, so reordering the
// entries would renumber the keys for whoever receives the codes.
constexpr std::array<std::uint32_t, 12> KeyMask = {0x400, 0x100, 0x800, 0x200, 0x004, 0x001,
                                                   0x008, 0x002, 0x040, 0x010, 0x080, 0x020};
constexpr std::uint32_t ShiftMask = 0x200;
// These three are indices into KeyMask, not bits; entry 3 holds the same bit as ShiftMask.
constexpr int KeyShift = 3;
constexpr int KeyProportional = 7;
constexpr int KeyNextPair = 11;
// The record's text area: bytes 1..48.
constexpr std::size_t TextEnd = 49;
constexpr int CallsPerRepeat = 150;

// +1 / -1 when the joystick byte points (deflection 101..127), else 0.
int Direction(std::uint8_t value)
{
    // Bit 7 is the sign, the low seven bits the deflection: 0x64 gives 0, 0x65 gives 1, 0xE5 gives
    // -1.
    const int deflection = value & 0x7F;
    if (deflection < 101) return 0;
    return (value & 0x80) ? -1 : 1;
}

} // namespace

USB_Analoge_RC::USB_Analoge_RC(wxEvtHandler* mainWindow, const PendantReaderFactory& makeReader)
    : PendantBase(mainWindow, PendantQueries::AnalogeRC, AnalogeIdentity)
{
    LogMessage(LogUserInfo, "*RemoteControl Constructor");
    // The nine machine axes at most.
    for (int axis = 0; axis < NumAxes; ++axis) {
        // Unconfigured axes leave no gap, so an index into axes_ is not a logical axis: with axes
        // 0 and 2 alone, axes_[1].axis is 2.
        if (!TheAxisAssignment.HasAxis(axis)) continue;
        const std::string name = TheAxisAssignment.GetAxisName(axis);
        axes_.push_back({axis, name.empty() ? '?' : name[0]});
    }
    last_.fill(Unset);
    // Comes last because the reader thread may call ReportReceived at once, and that reads axes_
    // and last_ without a lock.
    StartReader(makeReader, ReaderModeChanged);
}

USB_Analoge_RC::~USB_Analoge_RC()
{
    LogMessage(LogUserInfo, "RemoteControl Destructor");
    // Must be called here and not left to the base destructor: by then the members are gone and a
    // virtual call no longer reaches this class's ReportReceived.
    DestroyMe();
}

void USB_Analoge_RC::ReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t)
{
    if (length != ReportLength) return;
    RCEvent event;
    int mask = 0;
    if (report[1] != last_[1]) {
        last_[1] = report[1];
        // The byte range maps to 0..150 percent: 170 gives 100, 255 gives 150.
        feedOverride_.store(report[1] / 255.0 * 150.0);
        event.SetFeedOverride(feedOverride_.load());
        mask |= RCFeedOverride;
    }
    if (report[2] != last_[2]) {
        last_[2] = report[2];
        spindleOverride_.store(report[2] / 255.0 * 150.0);
        event.SetSpindleOverride(spindleOverride_.load());
        mask |= RCSpindleOverride;
    }
    if (mask != 0) Post(event.SetChangeMask(mask));

    if (report[5] != last_[5]) {
        // Stored before the call, since UpdateJogSettings takes the selector position from last_.
        last_[5] = report[5];
        UpdateJogSettings();
    }
    last_[3] = report[3];
    last_[4] = report[4];

    // In the proportional mode the joystick posts nothing here.
    if (!proportional_.load()) {
        const int first = Direction(report[3]);
        const int second = Direction(report[4]);
        // Folds both directions into one number: 10 or -10 for the pair's first axis, 1 or -1 for
        // its second. Diagonals (11, 9, -9, -11) match no branch and leave code 0, so they stop
        // the jog. With pair 2, d = 10 gives 102 + 20 = 122.
        const int d = 10 * first + second;
        const int pair = pairIndex_.load();
        // With an odd number of axes the last pair has only a first axis: for three axes and pair
        // 2, 3 < 3 fails and the second direction stays silent.
        const bool hasSecond = pair + 1 < static_cast<int>(axes_.size());
        int code = 0;
        if (d == 10)
            code = 102 + 10 * pair;
        else if (d == -10)
            code = 104 + 10 * pair;
        else if (d == 1 && hasSecond)
            code = 101 + 10 * pair;
        else if (d == -1 && hasSecond)
            code = 103 + 10 * pair;

        if (code != lastJoystickCode_) {
            RCEvent press;
            int pressMask = RCDerivedKey;
            const double velocity = first != 0 && second != 0 ? std::min(velocityA_, velocityB_)
                                    : first != 0              ? velocityA_
                                                              : velocityB_;
            if (velocity != lastVelocity_) {
                pressMask |= RCJogVelocity;
                press.SetJogVelocity(velocity);
                lastVelocity_ = velocity;
            }
            if (step_ != lastStep_) {
                pressMask |= RCStepSize;
                press.SetStepSize(step_);
                lastStep_ = step_;
            }
            // The old code is released before the new one is pressed, so two joystick codes are
            // never held together. A pair change under a deflected stick takes this way too: 102
            // is released, then 122 pressed.
            if (lastJoystickCode_ != 0) {
                RCEvent release;
                release.SetChangeMask(RCDerivedKey).SetKeyCode(lastJoystickCode_).SetKeyPressed(false);
                Post(release);
            }
            if (code != 0) Post(press.SetChangeMask(pressMask).SetKeyCode(code).SetKeyPressed(true));
            lastJoystickCode_ = code;
        }
    }
    // Keys are decoded last, so a pair or mode switched by this report reaches the joystick with
    // the next one.
    DecodeKeys(report);
}

void USB_Analoge_RC::UpdateJogSettings()
{
    const int pair = pairIndex_.load();
    auto maxVelocity = [this](int index) {
        // An index past the list yields velocity 0, as for the missing second axis of an odd last
        // pair.
        if (index < 0 || index >= static_cast<int>(axes_.size())) return 0.0;
        return TheMachineConfig.Axes[static_cast<std::size_t>(axes_[static_cast<std::size_t>(index)].axis)]
            .MaxVelocity.Get();
    };
    velocityA_ = maxVelocity(pair);
    velocityB_ = maxVelocity(pair + 1);
    step_ = 0.0;
    const int position = last_[5];
    // Stays 1.0 for selector positions outside the tables. With a maximum of 100, position 3 gives
    // 30 in the proportional mode, and 5 with a step of 1.0 in the stepped mode.
    double factor = 1.0;
    if (proportional_.load()) {
        static constexpr double Factors[] = {0.02, 0.05, 0.1, 0.3, 0.6};
        if (position < 5) factor = Factors[position];
    } else if (position <= 5) {
        static constexpr double Factors[] = {0.02, 0.05, 0.05, 0.05, 0.05, 0.05};
        static constexpr double Steps[] = {0.001, 0.01, 0.1, 1.0, 10.0, 10.0};
        factor = Factors[position];
        step_ = Steps[position];
    }
    velocityA_ *= factor;
    velocityB_ *= factor;
}

void USB_Analoge_RC::DecodeKeys(const std::uint8_t* report)
{
    const std::uint32_t word = report[6] | (report[7] << 8) | (report[8] << 16);
    // Taken from the whole word before the loop, so a key arriving in the same report as the shift
    // key is already shifted, whatever its index.
    shift_.store((word & ShiftMask) != 0);
    for (int i = 0; i < KeyCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const bool down = (word & KeyMask[index]) != 0;
        if (pressed_[index] == down) continue;
        pressed_[index] = down;

        int code = 0;
        bool selectionChanged = false;
        if (i == 0 || i == 1) {
            code = i + 1;
        } else if (i == KeyShift) {
        } else if (i == KeyProportional || i == KeyNextPair) {
            if (down) {
                if (i == KeyProportional) {
                    proportional_.store(!proportional_.load());
                } else {
                    // Pairs start at even indices and wrap: five axes give 0, 2, 4, 0. An empty
                    // list stays at 0.
                    const int next = pairIndex_.load() + 2;
                    pairIndex_.store(next >= static_cast<int>(axes_.size()) ? 0 : next);
                }
                UpdateJogSettings();
                selectionChanged = true;
            }
        } else {
            // Key index 4 posts 5, or 105 with shift; keys 0 and 1 above ignore the shift.
            code = shift_.load() ? i + 101 : i + 1;
        }
        if (selectionChanged && IsHandWheelJogActive()) AnnounceWheelStop();
        if (code == 0) continue;
        // A release posts the code its press posted, whatever the shift key did meanwhile.
        if (down)
            pressedCode_[index] = code;
        else if (pressedCode_[index] != 0)
            code = pressedCode_[index];
        RCEvent event;
        event.SetChangeMask(RCKey).SetKeyCode(code).SetKeyPressed(down);
        Post(event);
    }
}

USB_Analoge_RC::Record USB_Analoge_RC::ComposeDisplay() const
{
    Record record{};
    std::fill(record.begin() + 1, record.begin() + TextEnd, ' ');
    record[51] = 0x0D;

    const MachineState* state = ActiveMachineState.load();
    const std::uint32_t flags = state ? state->GetFlags() : 0;
    std::uint16_t status = 0;
    // The flag constants are bit numbers, not masks, hence the shift.
    auto on = [flags](int bit) { return (flags & (1u << bit)) != 0; };
    if (on(SpindleCwFlag) || on(SpindleCcwFlag)) status |= 0x0200;
    if (on(CoolantM7Flag) || on(CoolantM8Flag)) status |= 0x0010;
    if (proportional_.load()) status |= 0x0800;
    if (shift_.load()) status |= 0x1000;
    // High byte first: a turning spindle with shift held gives 0x1200, so byte 49 is 0x12 and byte
    // 50 is 0.
    record[49] = static_cast<std::uint8_t>(status >> 8);
    record[50] = static_cast<std::uint8_t>(status & 0xFF);

    const std::string tool = "T" + std::to_string(state ? state->GetCurrTool() : 0);
    const std::string offset = WorkOffsetText(state ? state->GetCurrTransNum() : 0);
    BackEnd* machine = ActiveBackEnd.load();
    AxisVector position = machine ? machine->GetCurrentPosition() : AxisVector();
    // Without a machine state the raw machine position is shown, with tool T0 and offset number 0.
    if (state) position = state->GetCurrentTransformation().ToProgram(position);

    // In this order, so that a later text overwrites what an earlier one spilled; none
    // reaches past the text area.
    const auto pair = static_cast<std::size_t>(pairIndex_.load());
    if (pair < axes_.size()) CopyText(record.data(), 1, TextEnd, AxisText(axes_[pair].letter, position[axes_[pair].axis]));
    if (pair + 1 < axes_.size())
        CopyText(record.data(), 17, TextEnd, AxisText(axes_[pair + 1].letter, position[axes_[pair + 1].axis]));
    // The limit of 5 characters keeps this text in bytes 12..16, clear of the second axis at 17.
    CopyText(record.data(), 12, TextEnd, OverrideText('F', feedOverride_.load()), 5);
    CopyText(record.data(), 28, TextEnd, OverrideText('S', spindleOverride_.load()), 5);
    CopyText(record.data(), 43, TextEnd, tool);
    CopyText(record.data(), 46, TextEnd, offset, 3);
    return record;
}

bool USB_Analoge_RC::SendDisplay(const Record& record)
{
    // One byte longer than the record; the last byte stays 0.
    std::array<std::uint8_t, DisplayReportLength> report{};
    std::copy(record.begin(), record.end(), report.begin());
    report[0] = 0;
    return SendFeature(report.data(), report.size());
}

bool USB_Analoge_RC::UpdateDisplay()
{
    const Record record = ComposeDisplay();
    if (record != lastSent_) {
        // Kept before sending, and the result is dropped: a record that failed goes out again with
        // the next change or the periodic repeat.
        lastSent_ = record;
        SendDisplay(record);
        return true;
    }
    if (++unchangedCalls_ > CallsPerRepeat - 1) {
        unchangedCalls_ = 0;
        SendDisplay(lastSent_);
    }
    return true;
}
