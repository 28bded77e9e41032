#pragma once

// The only door of the rest of the program to the hardware modules. Every operation but
// the scans takes the module's ModuleId first, returns true on success and false on
// failure, and leaves a numbered error (DriverRecords.h) in an error record that the
// caller fetches with GetLastError; nothing throws.
//
// Lookups: a strict operation needs the module CONNECTED, a lenient one accepts
// CONNECTED, UPDATE or BROKEN. A ModuleId not in the registry gives error 1 ("module not
// found") in the global record, a module in another state error 2 in its own record, an
// argument out of range error 3 in the module's record (unless stated). A queued record
// waits in the module's open bundle (sent with ten records or 5 ms after the last one);
// an immediate one is sent at once with the open bundle. A command that finds the link
// gone while it waits for the window (BROKEN, closed) is refused with error 2.
//
// TheDriver is the program's one driver: the application builds it at start-up (after
// its check of the raw-socket right) and destroys it at exit; tests build their own on
// an in-memory wire and a clock of their own. The driver's log client is made with it
// and installed as TheLogClient unless one is installed already.
//
// Threads: every operation may be called from any thread; the scans (ScanFirstModule,
// SearchModule, OpenModule) run one at a time and block their caller for about a second.
// Operations that wait (Flush with wait, ReadParameterWords, a queued command while the
// window is full) wait until the module acknowledges or the link is BROKEN (about 11.3 s).

#include "driver/src/CorvaInternal.h"
#include "driver/src/Log_Client.h"

#include <atomic>
#include <memory>
#include <string>

// What a driver is built on; the defaults are the running program's.
struct DriverSetup {
    PacketPort* port = nullptr;   // null: the machine's own cards (raw sockets)
    DriverClock* clock = nullptr; // null: the system's clock
    int64_t scanPassUs = CorvaInternal::DefaultScanPassUs;
    std::string logSection = Log_Client::SectionName;
};

class CorvaDriver {
public:
    // Creates the log client and the core, which opens the cards and starts the threads.
    CorvaDriver() : CorvaDriver(DriverSetup{}) {}
    explicit CorvaDriver(const DriverSetup& setup);
    virtual ~CorvaDriver();
    CorvaDriver(const CorvaDriver&) = delete;
    CorvaDriver& operator=(const CorvaDriver&) = delete;

    // ---- Discovery and connection ------------------------------------------------------
    // Broadcast scan, then the first FREE or DOWN module in id order; 0 when none.
    ModuleId ScanFirstModule();
    // No scan: the next FREE or DOWN module with a greater id; 0 when none.
    ModuleId ScanNextModule(ModuleId id);
    // The module of that address when it is FREE, CONNECTED or UPDATE; otherwise a
    // directed scan for it on every card and a second look. 0 when not found.
    ModuleId SearchModule(const MacAddress& mac);
    // Copies the first min(size, sizeof record) bytes of the module's record (none for a
    // null output or size 0). False with error 1 (and the output's first word 0) when the
    // module is not in the registry.
    bool GetModuleInfo(ModuleId id, ModuleInfoRecord* output, size_t size);
    // Opens a FREE module: a directed scan on its card, then CONNECTED. False, without an
    // error of its own, when the module is missing, not FREE or did not answer.
    bool OpenModule(ModuleId id, bool forUpdate);
    // Lenient: ENDCOM (none into a bad or broken link: the lost link is logged), FREE when
    // it was CONNECTED and DOWN otherwise, link reset, its card stops listening for it.
    bool CloseModule(ModuleId id);
    // More than six no-acknowledge expiries in a row, or a BROKEN link; false for a module
    // not in the registry.
    bool IsConnectionBad(ModuleId id);
    // Lenient: CONNECTED: a NOP when `wait` or nothing came for 20 ms, then (wait) all
    // frames acknowledged. UPDATE: all acknowledged. BROKEN: false.
    bool Flush(ModuleId id, bool wait);
    // The module's error when its record holds one, else the global one: the first
    // min(size, sizeof record) bytes, with the formatted message when the whole record is
    // asked for; the error is cleared. False (first word 0) when there is none.
    bool GetLastError(ModuleId id, DriverErrorRecord* output, size_t size);

    // ---- Motion and outputs (strict) ---------------------------------------------------
    bool SetAcceleration(ModuleId id, double acceleration, double vmax, double filterTime, double estopDeceleration,
                         double stopTime);
    // trunc(v / vmax x 65535); 0 for v < 0 or for v = 0 with vmax unknown; 65535 with
    // error 3 above vmax x (1 + 0.5/65535).
    int ScaleVelocity(ModuleId id, double velocity);
    bool SetVelocity(ModuleId id, double velocity);
    // One interpolation cycle of 1..6 axis values (their low 16 bits go out). refNum gets
    // the entry's reference number, fillLevel the module's fill level before this entry.
    bool SendPositions(ModuleId id, const int32_t* values, int count, int32_t* refNum, int32_t* fillLevel);
    bool ClearBuffer(ModuleId id);
    bool StopMotion(ModuleId id);
    bool SetAxisPosition(ModuleId id, int axis, int32_t position);
    bool SetFeedOverride(ModuleId id, double percent);
    bool ResumeFeed(ModuleId id);
    bool HoldFeed(ModuleId id);
    bool SetSpindleOverride(ModuleId id, double percent);
    // Queued: into the bundle; otherwise sent at once and followed by a velocity of 0.
    bool SetPwm(ModuleId id, double dutyPercent, int32_t* refNum, bool queued, double analogue);
    bool SendOutputSync(ModuleId id, uint16_t outputs, int32_t* refNum, bool queued);
    bool SetOutput(ModuleId id, uint8_t output, bool on, int32_t* refNum, bool queued);
    bool UBufOutput(ModuleId id, uint8_t output, bool on);
    bool SetStopMasks(ModuleId id, uint32_t select, uint32_t state, uint32_t estopSelect);
    // `count` (register, value) pairs, each its own queued record.
    bool SendConfigPairs(ModuleId id, const uint8_t* pairs, int count);
    bool SendNop(ModuleId id);

    // ---- Status ----------------------------------------------------------------------------
    // Lenient. A waiting Modbus reply (flag 0x10) is acknowledged at once (command 29)
    // and the flag cleared here; the flags output still shows it.
    bool ReadStatus(ModuleId id, int32_t* fillLevel, int32_t* flags);
    // Lenient. Error 3 in the global record for a count above 6, or a positive count
    // missing with an array.
    bool GetPositions(ModuleId id, int32_t* positions, int count, int32_t* refNum);
    bool GetInputs(ModuleId id, uint32_t* inputs);
    bool ReceiveModbus(ModuleId id, uint8_t* buffer, size_t size);

    // ---- Parameters, devices and update (strict unless stated) ---------------------------
    bool SetParameterWords(ModuleId id, uint16_t index, const uint32_t* words, int count);
    // The words of the module's reply to this request (asked again when the reply was
    // lost); error 2 when no reply came or the link went meanwhile.
    bool ReadParameterWords(ModuleId id, uint16_t index, int32_t* words, int count);
    bool SetThc(ModuleId id, bool on, int axis, double factor, double setPointVolts, double secondVolts, int32_t lower,
                int32_t upper, int32_t velocity, double acceleration, bool automatic, bool invert);
    bool SetHandwheelJog(ModuleId id, double velocity, double vmax, double rampTime, double filterTime);
    bool SendHandwheelPositions(ModuleId id, int32_t head, const int32_t* positions, int count);
    bool SetDisplayText(ModuleId id, uint16_t selector, const char* text, int length);
    bool SendModbus(ModuleId id, const uint8_t* bytes, int length);
    bool SendCommand21(ModuleId id, uint16_t a, uint16_t b, uint16_t c);
    // The 128-byte key block; the link enters UPDATE.
    bool StartFirmwareUpdate(ModuleId id, const uint8_t* keyBlock);
    // No state check in the lookup; error 3 unless UPDATE, the address a multiple of 32
    // up to 0x8000 and the length a multiple of 32 in 32..224.
    bool SendFirmwareData(ModuleId id, uint32_t address, int length, const uint8_t* data);

    CorvaInternal& Core() { return *core_; }
    Log_Client& LogClient() { return *logClient_; }

private:
    // Sends one record; error 2 when the link refused it (gone while waiting).
    bool Send(ModuleInfo& module, const CommandRecord& record, bool immediate);
    // Error 3 in the module's record; false.
    bool RangeError(ModuleInfo& module);
    // Commands 9, 13 and 24: queued, or at once and followed by a velocity of 0.
    bool SendSynchronised(ModuleInfo& module, const CommandRecord& record, bool queued);
    DriverStatistics& Statistics() { return core_->Statistics(); }

    std::unique_ptr<PacketPort> ownedPort_;
    std::unique_ptr<Log_Client> logClient_;
    bool installedLogClient_ = false;
    std::unique_ptr<CorvaInternal> core_;
};

// The program's driver, set by the application while it exists (null otherwise).
extern std::atomic<CorvaDriver*> TheDriver;
