#pragma once

// The motion side of an emulated module: its position buffer, axes, inputs, outputs and
// stop logic, advanced one 5 ms interpolation cycle at a time.
//
// The buffer holds up to `capacity` position entries (command 2), one consumed per cycle
// at 100 % feed, interleaved with the records that act in step with the motion: output
// word (9), PWM (13), single outputs (17, 24), and the velocity (4) and ramp (3) in force
// from their point of the stream on. Entries carry the low 16 bits of absolute step
// counts; the unit widens them against the previous entry. The status names the entry
// being executed (refNum) and counts the entries still to run (gauge).
//
// Velocity 0 holds the motion once it takes effect: entries behind it wait until the next
// velocity (not 0) comes in (the driver follows an output, PWM or output word sent on its
// own with velocity 0, so the motion waits for the computer's next velocity; that
// velocity releases the entries wherever it stands in the stream, and takes effect at its
// place). While entries wait so, the module reports that it stopped by itself (flag 0x4).
// An entry where the axes stand already is no motion: it is taken without a velocity.
// Before any velocity came, entries run.
//
// Feed override 0 ramps the consumption down to standstill (the velocity step per cycle
// is ramp / velocity of the entries' nominal speed) and keeps the buffer; a later value
// ramps it up again. Stop motion (5) halts at once. The stop masks halt the unit when a
// selected input equals its state bit: a select match at once, an e-stop select match
// with the e-stop ramp; both report flag 0x8. The e-stop input halts with the e-stop
// ramp and reports flag 0x2 while active. A halt keeps the buffer and holds until the
// buffer is cleared; while held with entries waiting, the gauge carries the warning bit
// 15 (as it does after an entry was refused because the buffer was full). The e-stop's
// halt holds the motion only: records at the front of the buffer, with no entry left
// before them (as after a buffer clear), take effect while the e-stop holds the unit.
//
// Axes carry limit and home switches at configured positions; an active switch flips its
// input bit. Handwheel jog (25, 26) moves the axes at the velocity the computer gives
// every 10 ms; a velocity stands for HandwheelHoldCycles after its record, then ramps down
// to standstill unless a newer one came; torch height control (20) moves its axis to hold the arc voltage of an
// emulated torch.
//
// Not thread-safe: the ModuleEmulator that owns it calls it under its lock.

#include "driver/emulator/EmulatorConfig.h"
#include "driver/src/LinkCommands.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class MotionUnit {
public:
    static constexpr int MaxAxes = 6;
    static constexpr int InputBits = 24;
    static constexpr int OutputBits = 32;
    static constexpr size_t MaxStepItems = 4096; // in-step records besides positions

    struct Counters {
        uint64_t positionsRun = 0;
        uint64_t positionsRefused = 0; // buffer full
        uint64_t itemsRefused = 0;     // too many in-step records
        uint64_t outputsOutOfRange = 0;
        // The buffer ran dry in motion: a cycle found no entry while the velocity in force
        // was not 0 (the computer ends a motion with velocity 0 behind its last entry).
        uint64_t underruns = 0;
    };

    explicit MotionUnit(const EmulatorConfig& config);

    // ---- Records from the link, in stream order ------------------------------------------
    void SetAxisPosition(int axis, int32_t position);
    // False when the buffer is full (the entry is refused and the warning bit set).
    bool AppendPositions(uint16_t refNum, const int32_t* lowWords, int count);
    void QueueAcceleration(const uint16_t words[4], bool longForm);
    void QueueVelocity(uint16_t word);
    void StopMotion();
    void SetFeedOverride(uint16_t word);
    void QueueOutputSync(uint16_t refNum, uint16_t outputs);
    void ClearBuffer();
    void SetStopMasks(uint32_t select, uint32_t state, uint32_t estopSelect);
    void QueuePwm(uint16_t refNum, uint16_t duty, std::optional<uint16_t> analogue);
    void QueueOutput(int output, bool on, std::optional<uint16_t> refNum);
    void SetHandwheelJog(int32_t fraction, uint8_t ramp, uint8_t filter);
    void SetHandwheelTargets(int32_t head, const int32_t* steps, int count);
    void SetThc(const ThcRecord& thc);

    // ---- The machine around the module -----------------------------------------------------
    // The resting level of an input (what it reads with no switch active).
    void SetInput(int bit, bool level);

    // One interpolation cycle.
    void RunCycle();
    // Holds the motion as a velocity 0 taking effect now would: the entries behind the one
    // running wait for the next velocity, and the module reports that it stopped by itself.
    void HoldForVelocity() { velocityHold_ = true; }
    // Holds the motion where it stands, as if the module's time stood still for it: no
    // entry or record of the buffer advances and the rate keeps its value, so the status
    // goes on reporting the motion under way. The inputs, the stop masks and the e-stop act
    // as always (a halt ends the reported motion); a buffer clear, which drops the motion,
    // ends the hold, as Release does.
    void HoldMotion(bool on) { motionHeld_ = on; }
    bool MotionHeld() const { return motionHeld_; }

    // ---- Status ------------------------------------------------------------------------------
    uint16_t Gauge() const;
    int16_t RefNum() const { return static_cast<int16_t>(refNum_); }
    // 0x1 running, 0x2 e-stop, 0x4 entries wait for a velocity, 0x8 stop masks matched
    uint8_t Flags() const;
    uint32_t Inputs() const { return inputs_; }
    int Axes() const { return axes_; }
    int32_t Counter(int axis) const;
    int PositionsBuffered() const { return positions_; }
    uint32_t Outputs() const { return outputs_; }
    uint16_t PwmDuty() const { return pwmDuty_; }
    uint16_t PwmAnalogue() const { return pwmAnalogue_; }
    uint16_t FeedOverride() const { return feedOverride_; }
    uint16_t VelocityWord() const { return velocityWord_; }
    uint16_t RampWord() const { return rampWord_; }
    uint16_t FilterWord() const { return filterWord_; }
    double Rate() const { return rate_; }
    bool Halted() const { return halted_; }
    bool HandwheelActive() const { return wheelActive_; }
    bool ThcOn() const { return thc_.mode == ThcModeOn; }
    bool ThcAutomatic() const { return thc_.automatic != 0; }
    double ArcVolts() const;
    // The set voltage the height loop settled on in automatic mode, volts (0 before).
    double ThcAutoVolts() const { return thcAutoVolts_; }
    const Counters& GetCounters() const { return counters_; }

private:
    enum class ItemKind { Position, Velocity, Acceleration, OutputSync, Output, Pwm };
    struct Item {
        ItemKind kind = ItemKind::Position;
        bool hasRef = false;
        uint16_t refNum = 0;
        int32_t target[MaxAxes] = {};
        uint16_t words[4] = {};
        bool longForm = false; // acceleration: stop words present; PWM: analogue present
        int output = 0;
        bool on = false;
    };

    bool PushItem(const Item& item);
    void ExecuteItem(const Item& item);
    void ExecuteLeadingItems();
    // True when every axis stands at the item's target (to half a step).
    bool StandsAt(const Item& item) const;
    // True when the next entry is a position the motion may not start for before the
    // computer's next velocity.
    bool WaitsForVelocity() const;
    bool StartNextSegment();
    void Advance();
    void MoveHandwheel();
    void MoveThc();
    void UpdateInputs();
    void CheckStops();
    void Halt(bool ramped);
    void UpdateRate();
    void SetPosition(int axis, double steps);

    const int axes_;
    const int capacity_;
    const int estopInput_;
    const bool estopActiveHigh_;
    const std::vector<AxisSwitch> switches_;
    const int32_t thcSurface_;
    const double thcVoltsAtSurface_;
    const double thcVoltsPerStep_;

    std::deque<Item> items_;
    int positions_ = 0;   // position entries in items_ (the executing one included)
    size_t stepItems_ = 0;
    int32_t lastQueued_[MaxAxes] = {};

    double pos_[MaxAxes] = {}; // exact position, steps
    int32_t counter_[MaxAxes] = {};
    bool inSegment_ = false;
    double segStart_[MaxAxes] = {};
    int32_t segTarget_[MaxAxes] = {};
    double progress_ = 0.0;
    bool moved_ = false;
    bool streaming_ = false; // an entry ran since the buffer was last found empty

    double rate_ = 1.0; // entries per cycle
    uint16_t feedOverride_ = 1024;
    uint16_t velocityWord_ = 0;
    bool velocityHold_ = false; // velocity 0 took effect: entries wait for the next one
    bool motionHeld_ = false;   // HoldMotion: the buffer stands still
    uint16_t rampWord_ = 0;
    uint16_t filterWord_ = 0;
    uint16_t stopWord_ = 0;
    uint16_t estopRampWord_ = 0;

    bool halted_ = false;
    bool haltRamped_ = false;
    bool stopMatched_ = false;
    bool estopLatched_ = false;
    bool estopActive_ = false;
    bool overflow_ = false;
    uint32_t select_ = 0;
    uint32_t state_ = 0;
    uint32_t estopSelect_ = 0;

    uint32_t resting_ = 0;
    uint32_t inputs_ = 0;
    uint32_t outputs_ = 0;
    uint16_t pwmDuty_ = 0;
    uint16_t pwmAnalogue_ = 0;
    uint16_t refNum_ = 0;

    bool wheelActive_ = false;
    int32_t wheelFraction_ = 0;
    double wheelVel_[MaxAxes] = {};    // steps per cycle
    double wheelTarget_[MaxAxes] = {}; // steps per cycle
    double wheelStep_[MaxAxes] = {};   // largest velocity change per cycle
    int wheelIdleCycles_ = 0;          // cycles since the last command 26

    ThcRecord thc_;
    double thcVel_ = 0.0; // steps per second
    double thcAutoVolts_ = 0.0;

    Counters counters_;
};
