#pragma once

// A hardware module as the controller's link peer: the project's own stand-in for the
// firmware of the motion and I/O modules, against which the driver, the motion side and
// the end-to-end tests run. It takes link frames (HandleFrame) and sends its own through
// a sink, and runs its 5 ms interpolation cycle by an injected clock (Service).
//
// What it does, as the controller expects of a module:
// - answers every RESCOM (broadcast or to its address) with its identification from its
//   own address to the RESCOM's sender, then numbers its frames afresh (the
//   identification is frame 0) and takes the next computer frame as number 1; only that
//   sender's frames are taken until the next RESCOM;
// - acknowledges the computer's numbered frames with an/ab, holds up to seven frames that
//   overtook a missing one and executes every frame exactly once, in order; a repeated
//   frame is acknowledged again but not executed; every data frame is answered with a
//   status report (code 23 with the words asked for when the frame read parameters);
// - ends the conversation at an ENDCOM (the numbered one of a closing link is
//   acknowledged first);
// - runs the records: motion, outputs and stop logic (MotionUnit), configuration pairs
//   and parameter words stored and read back, display text, Modbus batches on its bus
//   (ModbusBus: reply in a code-29 frame, flag 0x10 until command 29), firmware update
//   (a key block enters update state; status code 15 then reports, in gauge and
//   reference number, the blocks taken and the highest block address; a complete image
//   of 32800 bytes reports gauge 4095, which with its last block's address above 32575
//   is the computer's sign of an accepted image);
// - reports in its status the wheel words of a handwheel module (a handset adds its three
//   knobs as counters 3 to 5), and on an I/O extension the first eight outputs read back
//   as the first eight inputs;
// - drops whole, unacknowledged, and counts what it cannot trust: frames shorter than
//   their length field says, payloads whose records run past their end, and payloads
//   holding a record of an unknown code or of a length that does not fit its code (none
//   of their records runs);
// - puts faults on its frames on request (FaultInjector, each direction on its own).
//
// Threads: every entry may be called from any thread (a wire's receive thread, the
// station's cycle thread, a test); one lock guards the state. Frames go to the sink after
// that lock is released, in the order they were made (a second lock keeps the order), so
// the sink may block but must not call back into the emulator. The record observer runs
// under the lock with each record executed, in order.

#include "driver/emulator/EmulatorClock.h"
#include "driver/emulator/EmulatorConfig.h"
#include "driver/emulator/FaultInjector.h"
#include "driver/emulator/ModbusBus.h"
#include "driver/emulator/MotionUnit.h"
#include "driver/src/LinkCommands.h"
#include "driver/src/LinkFrame.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ModuleEmulator {
public:
    static constexpr int64_t CycleUs = 5000;
    static constexpr int ReceiveWindow = 8;
    static constexpr size_t FirmwareImageBytes = 32800;
    static constexpr uint16_t FirmwareAcceptedGauge = 4095;

    using FrameSink = std::function<void(const uint8_t* frame, size_t size)>;
    using RecordObserver = std::function<void(const DecodedCommand& record)>;
    // Called after every cycle with the cycle's number, the step counters and the motion
    // flags the next status reports, under the module's lock: it must not call back into
    // the module.
    using CycleObserver = std::function<void(int64_t cycle, const int32_t* counters, uint8_t flags)>;
    // Asked after every cycle with the step counters, under the module's lock: the first
    // time it answers true the module acts there by itself, and it is not asked again.
    using CycleTrigger = std::function<bool(const int32_t* counters)>;
    using SelfStopTrigger = CycleTrigger;

    struct Counters {
        uint64_t framesReceived = 0;
        uint64_t framesSent = 0;
        uint64_t notForUs = 0;      // another destination, or our own frame looped back
        uint64_t shortFrames = 0;   // shorter than a header, or than its len says
        uint64_t forgedFrames = 0;  // len above 256, or records running past the payload
        uint64_t unlinked = 0;      // data frames while no conversation is open
        uint64_t foreignPeer = 0;   // data frames from another sender than the RESCOM's
        uint64_t duplicates = 0;    // frames executed already (acknowledged again)
        uint64_t heldBack = 0;      // frames that overtook a missing one
        uint64_t beyondWindow = 0;  // frames too far ahead
        uint64_t badRecords = 0;    // frames with a record of an unknown code or a length not fitting it
        uint64_t recordsRun = 0;
        uint64_t rescoms = 0;
        uint64_t endcoms = 0;
        uint64_t modbusReplies = 0;
    };

    // What the module shows from outside, for tests and the program's log.
    struct Snapshot {
        bool linked = false;
        bool updateMode = false;
        bool firmwareAccepted = false;
        uint32_t firmwareCrc = 0; // CRC-32 of the image as written (0xFF where no block came)
        int64_t cycles = 0;
        int32_t counters[MotionUnit::MaxAxes] = {};
        uint16_t gauge = 0;
        int16_t refNum = 0;
        uint8_t flags = 0;
        uint32_t inputs = 0;
        uint32_t outputs = 0;
        uint16_t pwmDuty = 0;
        uint16_t pwmAnalogue = 0;
        uint16_t feedOverride = 0;
        uint16_t spindleOverride = 0;
        uint16_t velocityWord = 0;
        uint16_t rampWord = 0;
        int positionsBuffered = 0;
        double rate = 0.0;
        bool halted = false;
        bool motionHeld = false;
        bool handwheelActive = false;
        bool thcOn = false;
        double arcVolts = 0.0;
        uint16_t displaySelector = 0;
        std::string displayText;
        uint16_t command21[3] = {};
        bool modbusWaiting = false;
    };

    ModuleEmulator(const EmulatorConfig& config, EmulatorClock& clock);
    ~ModuleEmulator();
    ModuleEmulator(const ModuleEmulator&) = delete;
    ModuleEmulator& operator=(const ModuleEmulator&) = delete;

    // Where the module's frames go (set before traffic starts).
    void SetFrameSink(FrameSink sink);
    void SetRecordObserver(RecordObserver observer);
    void SetCycleObserver(CycleObserver observer);
    // At the trigger the module stops by itself (its entries wait for a velocity, as
    // behind a velocity 0).
    void SetSelfStopTrigger(CycleTrigger trigger);
    // At the trigger the module holds its motion where it stands, still reporting it under
    // way (MotionUnit::HoldMotion), until ReleaseHold or a buffer clear: for a test that
    // must act while the machine is at a place, however late a busy computer lets it look.
    void SetHoldTrigger(CycleTrigger trigger);
    void ReleaseHold();
    void SetFaults(const FaultSettings& faults);

    // A frame from the wire (any link frame; others are counted and dropped).
    void HandleFrame(const uint8_t* frame, size_t size);
    // Runs the cycles that are due by the clock and sends the delayed frames that are due.
    void Service();
    // The clock time at which Service next has work.
    int64_t NextServiceUs() const;

    // ---- The machine around the module ----------------------------------------------------
    void SetInput(int bit, bool level);
    // Turns the handwheel of a handwheel module by `counts`.
    void TurnHandwheel(int counts);
    // Sets knob 0, 1 or 2 of a handset module (its position counters 3, 4 and 5).
    void SetHandsetKnob(int knob, int32_t counts);

    // ---- Inspection -----------------------------------------------------------------------
    Snapshot GetSnapshot() const;
    Counters GetCounters() const;
    FaultInjector::Counters GetInboundFaults() const;
    FaultInjector::Counters GetOutboundFaults() const;
    MotionUnit::Counters GetMotionCounters() const;
    uint8_t ConfigRegister(uint8_t reg) const;
    // The firmware image as the update wrote it (0xFF where no block came), and the last
    // key block that started an update (empty before one).
    std::vector<uint8_t> FirmwareImage() const;
    std::vector<uint8_t> FirmwareKey() const;
    uint32_t ParameterWord(uint16_t index) const;
    ModbusBus& Modbus() { return bus_; }
    const EmulatorConfig& Config() const { return config_; }
    const MacAddress& Mac() const { return config_.mac; }

private:
    struct HeldFrame {
        bool endcom = false;
        std::vector<uint8_t> payload;
    };
    // The reply that the frames run by one received frame ask for.
    struct Reply {
        bool parameterRead = false;
        uint16_t index = 0;
        int count = 0;
        bool endcom = false;
    };

    void ProcessFrame(const uint8_t* frame, size_t size);
    void HandleRescom(const LinkHeader& header);
    void HandleNumbered(const LinkHeader& header, const uint8_t* payload, size_t length, bool endcom);
    void EndConversation();
    void RunPayload(const uint8_t* payload, size_t length, Reply& reply);
    void RunRecord(const DecodedCommand& record, Reply& reply);
    void WriteFirmware(uint32_t address, const uint8_t* data, size_t length);
    void SendStatus(const Reply& reply);
    void SendModbusReply(const std::vector<uint8_t>& reply);
    void Emit(const uint8_t* frame, size_t size);
    LinkHeader NextHeader();
    uint8_t AckBits() const;
    void ServiceLocked(int64_t nowUs);
    void Deliver(std::unique_lock<std::mutex>& lock);
    int64_t WheelTicks(int64_t nowUs) const { return nowUs * 10; } // 100 ns units

    const EmulatorConfig config_;
    EmulatorClock& clock_;

    mutable std::mutex mutex_;
    std::mutex sendMutex_;
    FrameSink sink_;
    RecordObserver observer_;
    CycleObserver cycleObserver_;
    CycleTrigger selfStopTrigger_;
    CycleTrigger holdTrigger_;
    std::vector<std::vector<uint8_t>> outbox_;

    MotionUnit motion_;
    ModbusBus bus_;
    FaultInjector inFaults_;
    FaultInjector outFaults_;

    // The conversation.
    bool linked_ = false;
    MacAddress peer_;
    uint16_t moduleSn_ = 0;      // number of the next frame sent
    uint16_t nextExpected_ = 1;  // computer frame to run next
    uint16_t newestReceived_ = 0;
    std::map<uint16_t, HeldFrame> held_;
    Reply lastRead_;          // the last parameter read, answered again when its frame repeats
    uint16_t lastReadSn_ = 0;

    // Stored settings.
    uint8_t configRegisters_[256] = {};
    std::map<uint16_t, uint32_t> parameters_;
    uint16_t spindleOverride_ = 1024;
    uint16_t command21_[3] = {};
    uint16_t displaySelector_ = 0;
    std::string displayText_;
    bool modbusWaiting_ = false;

    // Firmware update.
    bool updateMode_ = false;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> key_;
    std::vector<bool> imageUnits_;
    uint16_t blocksTaken_ = 0;
    uint16_t lastBlockAddress_ = 0; // the highest block address taken

    // Handwheel of a handwheel module.
    int32_t wheelCount_ = 0;
    int64_t wheelChangedUs_ = 0;
    // Knobs of a handset module.
    int32_t knobs_[3] = {};

    int64_t nextCycleUs_ = 0;
    int64_t cycles_ = 0;
    Counters counters_;
};
