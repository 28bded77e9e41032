#pragma once

// Modbus through the primary module: the table of slave devices and their registers
// (stored in "ModbusTable.txt"), and the scheduler that reads and writes them. The
// system never talks to a device itself: it packs a batch of requests into one buffer,
// hands it to the primary module (CorvaDriver::SendModbus), and collects the module's
// answer later (ReceiveModbus), every request replaced by its reply in place.
//
// The schedule advances one tick per I/O poll of the real machine (40 ms): read
// registers that input signals use are read again at their intervals; a write register
// goes out once each time an output changes it. One batch at most is in flight. A batch
// whose answer does not come within the bus time-out (per request of the batch) is
// abandoned and logged, and its requests are sent again. Removing a register or a
// device also takes it out of the schedule; the module binding is dropped when the
// module list changes (IoMapping's generation) or the schedule is cleared.
//
// Threads: Poll and ScheduleWrite run on the real machine's worker thread; the table is
// edited on the GUI thread (normally while Modbus is off). One recursive lock guards the
// table and the schedule. Register values are atomic, so other threads may read them
// from a register they found while the table stays unchanged.

#include "io/IoMapping.h"
#include "io/IoModule.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ParaFile;

// The way batches reach the module; the default goes through TheDriver.
class ModbusLink {
public:
    virtual ~ModbusLink() = default;
    virtual bool Send(ModuleId module, const uint8_t* bytes, int length);
    // True when an answer was waiting and has been copied (at most `size` bytes).
    virtual bool Receive(ModuleId module, uint8_t* buffer, size_t size);
};

class ModbusDevice {
public:
    uint8_t GetAddress() const { return address; }

    std::string name;
    uint8_t address = 0;
    int registerCount = 0; // registers of the table on this device
};

class ModbusRegister {
public:
    uint32_t GetKey() const { return MakeModbusKey(GetDeviceAddress(), number, isWrite ? ModbusWrite : ModbusRead); }
    ModbusDevice* GetDevice() const { return device; }
    int GetDeviceAddress() const { return device ? device->address : 0; }
    uint16_t GetNumber() const { return number; }
    int32_t GetValue() const { return value.load(); }
    int GetInterval() const { return interval; }
    bool IsWrite() const { return isWrite; }
    bool GetSize() const { return wide; }

    std::string name;
    ModbusDevice* device = nullptr; // not owned
    uint16_t number = 0;
    std::atomic<int32_t> value{0};
    int interval = 0; // read interval in milliseconds
    int due = 0;      // tick at which it is next served
    bool isWrite = false;
    bool queued = false;
    bool wide = false; // 32 bits in two registers, high word first
};

// One batch: requests packed as [L][A][request in a slot of max(L, A) bytes], ended by two
// zero bytes; the module's answer replaces each request by [status][length][answer].
class ModbusBuffer {
public:
    static constexpr int Size = 256;
    static constexpr int MaxSize = 254;
    static constexpr int MaxEntries = 32;

    virtual ~ModbusBuffer() = default;

    void Clear();
    // Appends a request of L bytes expecting A bytes. A request that would pass MaxSize
    // is reported as a program error; one that does not fit the buffer at all is refused
    // (false).
    bool Push(const uint8_t* request, int requestLength, int answerLength);
    // The next answer entry: its status and length, and its bytes; null (status 2, length
    // 0) after the last entry.
    const uint8_t* NextEntry(int& status, int& length);
    int GetCount() const { return count_; }
    int GetFree() const { return 250 - used_; }
    int GetLength() const { return used_ + 2; }
    const uint8_t* GetData() const { return data_.data(); }
    uint8_t* GetData() { return data_.data(); }
    // Rewinds the reading of entries.
    void Rewind() { cursor_ = 0; }
    // "<title> 06 05 01 03 ...": the title and every byte of the message.
    std::string Dump(const char* title) const;

private:
    std::array<uint8_t, Size> data_{};
    int used_ = 0;
    int count_ = 0;
    int cursor_ = 0;
    std::array<int, MaxEntries> offsets_{};
};

class Modbus : public ModbusRegisterLookup {
public:
    static constexpr int PollPeriodMs = 40;
    static constexpr int Axes = 9;
    static constexpr int MinBaudrate = 9600;
    static constexpr int DefaultTimeoutMs = 100;

    struct AxisRegister {
        int devAdr = 0;
        int posReg = 0;
        int stepMode = 0; // 0 incremental, 1 single-turn absolute, 2 multi-turn absolute
    };

    // The schedule's module is the primary module of `mapping`.
    explicit Modbus(IoMapping& mapping = TheIoMapping);
    virtual ~Modbus();
    Modbus(const Modbus&) = delete;
    Modbus& operator=(const Modbus&) = delete;

    // Ticks of an interval: (ms + 20) / 40, at least 1.
    static int TicksOf(int intervalMs);

    // ---- The table -------------------------------------------------------------------
    // In address order; null starts, null ends (also for a device not in the table).
    ModbusDevice* NextDevice(const ModbusDevice* device) const;
    // In key order (device, number, direction).
    ModbusRegister* NextRegister(const ModbusRegister* reg) const;
    ModbusDevice* FindDevice(int address) const;
    ModbusRegister* FindRegister(uint32_t key) const;
    bool HasRegister(int device, int number, int direction) const override;
    int GetDeviceCount() const;

    // Finds or creates the register and its device (which takes the name).
    ModbusRegister* AddRegister(int address, const std::string& deviceName, int number,
                                const std::string& registerName, int interval, bool isWrite, bool wide);
    // One register fewer on the device; the device goes with its last one.
    void ReleaseDevice(ModbusDevice* device);
    void RemoveRegister(uint32_t key);
    void RemoveRegister(int device, int number, int direction);
    // Every register of the device (and with the last one the device).
    void RemoveDevice(ModbusDevice* device);
    // Moves the device to a free address; its registers keep their keys until SortRegisters.
    void ChangeDeviceAddress(ModbusDevice* device, int newAddress);
    void SortRegisters();
    // The lowest address 1..255 without a device, -1 when all are used.
    int FindFreeDeviceAddress() const;
    // The device's registers again, sizes included, on a new device at newAddress (nothing
    // when that address has a device).
    void CopyDeviceRegisters(ModbusDevice* device, int newAddress);
    void RemoveAll();

    ModbusRegister* GetAxisRegister(int axis) const;
    void SetAxisRegister(int axis, const ModbusRegister* reg);
    int GetAxisStepMode(int axis) const;
    void SetAxisStepMode(int axis, int mode);

    int GetBaudrate() const { return baudrate_; }
    void SetBaudrate(int baudrate) { baudrate_ = baudrate; }
    int GetTimeout() const { return timeout_; }
    void SetTimeout(int timeoutMs) { timeout_ = timeoutMs; }
    bool IsDisplayHex() const { return displayHex_; }
    void SetDisplayHex(bool hex) { displayHex_ = hex; }
    // Hexadecimal with exactly `digits` digits when shown in hexadecimal, else decimal.
    std::string FormatNumber(int value, int digits) const;
    // As shown; 0 when the text is not a number.
    int ParseNumber(const std::string& text) const;

    // "ModbusTable.txt" (or a package's section of that format).
    void ReadTable(ParaFile& file);
    void WriteTable(ParaFile& file) const;

    // ---- The schedule ------------------------------------------------------------------
    // Empties the schedule, forgets the batch in flight and the module binding.
    void ClearSchedule();
    // A read register, not yet queued, goes into the schedule an interval from now.
    void ScheduleRead(ModbusRegister* reg);
    // A write register takes the value and goes out at the next tick (once, with the
    // newest value, when it is queued already).
    void ScheduleWrite(ModbusRegister* reg, int32_t value);
    // One tick.
    void Poll();
    // The way to the module (null: TheDriver). It must outlive its use.
    void SetLink(ModbusLink* link);

    int GetTick() const { return tick_; }
    bool IsAwaitingReply() const { return awaitingReply_; }
    size_t GetScheduledCount() const;

private:
    bool BindModule();
    void Dispatch();
    void HandleResults();
    // The batch in flight got no answer in time: abandoned, its requests sent again.
    void AbandonBatch();
    void Push(ModbusRegister* reg);
    void Unschedule(const ModbusRegister* reg);
    void DestroyRegister(std::map<uint32_t, std::unique_ptr<ModbusRegister>>::iterator it);
    ModbusLink& Link();

    IoMapping& mapping_;
    mutable std::recursive_mutex lock_;
    // The schedule's module and the module list it was taken from.
    IoModule* module_ = nullptr;
    ModuleId moduleId_ = 0;
    unsigned moduleGeneration_ = 0;
    ModbusBuffer buffer_;
    int baudrate_ = MinBaudrate;
    int timeout_ = DefaultTimeoutMs;
    bool displayHex_ = true;
    bool awaitingReply_ = false;
    int sentTick_ = 0;
    std::map<int, std::unique_ptr<ModbusDevice>> devices_;
    std::map<uint32_t, std::unique_ptr<ModbusRegister>> registers_;
    std::vector<ModbusRegister*> schedule_; // a heap, the smallest due on top
    int tick_ = 0;
    std::array<ModbusRegister*, ModbusBuffer::MaxEntries> pending_{};
    std::array<AxisRegister, Axes> axisRegisters_{};
    ModbusLink defaultLink_;
    ModbusLink* link_ = nullptr;
};

// The program's Modbus table and schedule, built at program load (empty).
extern Modbus TheModbus;
