/*
 * Keeps the table of Modbus devices and registers and exchanges their values in batches through
 * the primary module. Scheduled registers wait in a heap ordered by due tick. Each Poll advances
 * the tick, takes in the answers to the batch under way and, once none is outstanding, sends the
 * next one. Requests and answers share one buffer, and pending_ tells which register entry i
 * belongs to. Methods that hold lock_ call others that take it again, so the lock must allow
 * re-entry by its own thread.
 */
#include "io/Modbus.h"

#include "core/Assert.h"
#include "core/Logging.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "driver/src/CorvaDriver.h"

#include <algorithm>
#include <cstdio>

Modbus TheModbus;

namespace {

constexpr int LogError = 0x2001;
constexpr int LogDebug = 0x2006;

// The fault codes are the function codes with the top bit set: 3 | 0x80 = 0x83 and 16 | 0x80 =
// 0x90.
constexpr uint8_t FunctionRead = 3;
constexpr uint8_t FunctionWrite = 16;
constexpr uint8_t ReadFault = 0x83;
constexpr uint8_t WriteFault = 0x90;
// Lengths run from the slave address to the last data byte, without a checksum. A narrow read
// answer has address, function, byte count and two data bytes, 5 in all; a wide one has two more.
constexpr int ReadRequestLength = 6;
constexpr int ReadAnswerLength = 5;
constexpr int WideReadAnswerLength = 7;
constexpr int WriteRequestLength = 9;
constexpr int WideWriteRequestLength = 11;
constexpr int WriteAnswerLength = 6;
// Dispatch adds an entry only while more than this much room is left.
constexpr int DispatchReserve = 10;
constexpr int NoEntryStatus = 2;
constexpr int MaxAddress = 255;

// Whether tick a lies after tick b, across a wrap of the counter.
int TickDifference(int a, int b)
{
    // Subtracting as unsigned avoids signed overflow. Just past the wrap, a = INT_MIN and b =
    // INT_MAX give 1, so a still counts as later. This holds while the two ticks are less than
    // 2^31 apart.
    return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

// The heap's order: the register due first is on top.
bool DueLater(const ModbusRegister* a, const ModbusRegister* b)
{
    // The standard heap functions keep the greatest element on top, so the comparison is turned
    // round to bring up the smallest due tick.
    return TickDifference(a->due, b->due) > 0;
}

} // namespace

// ---- The link ----------------------------------------------------------------------------

bool ModbusLink::Send(ModuleId module, const uint8_t* bytes, int length)
{
    CorvaDriver* driver = TheDriver.load();
    return driver && driver->SendModbus(module, bytes, length);
}

bool ModbusLink::Receive(ModuleId module, uint8_t* buffer, size_t size)
{
    CorvaDriver* driver = TheDriver.load();
    return driver && driver->ReceiveModbus(module, buffer, size);
}

// ---- The buffer --------------------------------------------------------------------------

void ModbusBuffer::Clear()
{
    used_ = 0;
    count_ = 0;
    cursor_ = 0;
    // Even an empty buffer ends with two zero bytes, the end mark that Push writes again behind
    // each new entry.
    data_[0] = 0;
    data_[1] = 0;
}

bool ModbusBuffer::Push(const uint8_t* request, int requestLength, int answerLength)
{
    // The answer later overwrites the request in place, so the entry must have room for the longer
    // of the two. A wide read asks with 6 bytes and is answered with 7, so it takes 2 + 7 = 9
    // bytes.
    const int total = std::max(requestLength, answerLength);
    CORVA_ASSERT_MSG(used_ + total + 4 < MaxSize, "used + total + 4 < maxSize");
    // Beyond the buffer (or the entry table) nothing can be added at all.
    if (used_ + 2 + total + 2 > Size || count_ >= MaxEntries || requestLength < 0 || answerLength < 0) return false;
    // Offsets are kept outside the data because the received batch replaces the two length bytes
    // of an entry by status and answer length; the entries could not be found by adding up lengths
    // afterwards.
    offsets_[static_cast<size_t>(count_++)] = used_;
    data_[static_cast<size_t>(used_)] = static_cast<uint8_t>(requestLength);
    data_[static_cast<size_t>(used_ + 1)] = static_cast<uint8_t>(answerLength);
    std::fill_n(data_.begin() + used_ + 2, total, 0);
    std::copy_n(request, requestLength, data_.begin() + used_ + 2);
    used_ += 2 + total;
    data_[static_cast<size_t>(used_)] = 0;
    data_[static_cast<size_t>(used_ + 1)] = 0;
    return true;
}

const uint8_t* ModbusBuffer::NextEntry(int& status, int& length)
{
    if (cursor_ >= count_) {
        status = NoEntryStatus;
        length = 0;
        return nullptr;
    }
    // The two leading bytes are read in their meaning after Receive: status, then the length of
    // the answer.
    const size_t offset = static_cast<size_t>(offsets_[static_cast<size_t>(cursor_++)]);
    status = data_[offset];
    length = data_[offset + 1];
    return &data_[offset + 2];
}

std::string ModbusBuffer::Dump(const char* title) const
{
    std::string text = title;
    char hex[4];
    // The two extra bytes are the end mark.
    for (int i = 0; i < used_ + 2; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", data_[static_cast<size_t>(i)]);
        text += hex;
    }
    return text;
}

// ---- The table -------------------------------------------------------------------------------

Modbus::Modbus(IoMapping& mapping) : mapping_(mapping) {}

Modbus::~Modbus() = default;

int Modbus::TicksOf(int intervalMs)
{
    // Adding half a period rounds to the nearest tick. The minimum of 1 matters to Dispatch: a
    // read put back during its loop is never due in the same tick, so the loop cannot pick it up
    // again.
    return std::max(1, (intervalMs + PollPeriodMs / 2) / PollPeriodMs);
}

ModbusDevice* Modbus::NextDevice(const ModbusDevice* device) const
{
    if (!device) return devices_.empty() ? nullptr : devices_.begin()->second.get();
    // The address is read from the device, so the pointer must still be valid; a device whose
    // address does not match its key ends the walk.
    auto it = devices_.find(device->address);
    if (it == devices_.end() || it->second.get() != device || ++it == devices_.end()) return nullptr;
    return it->second.get();
}

ModbusRegister* Modbus::NextRegister(const ModbusRegister* reg) const
{
    if (!reg) return registers_.empty() ? nullptr : registers_.begin()->second.get();
    // Searches by pointer instead of by key, since a register's key in the map can be out of date
    // between ChangeDeviceAddress and SortRegisters.
    for (auto it = registers_.begin(); it != registers_.end(); ++it) {
        if (it->second.get() != reg) continue;
        return ++it == registers_.end() ? nullptr : it->second.get();
    }
    return nullptr;
}

ModbusDevice* Modbus::FindDevice(int address) const
{
    // Only the low byte counts: 257 finds device 1.
    const auto it = devices_.find(address & 0xFF);
    return it == devices_.end() ? nullptr : it->second.get();
}

ModbusRegister* Modbus::FindRegister(uint32_t key) const
{
    const auto it = registers_.find(key);
    return it == registers_.end() ? nullptr : it->second.get();
}

bool Modbus::HasRegister(int device, int number, int direction) const
{
    return FindRegister(MakeModbusKey(device, number, direction)) != nullptr;
}

int Modbus::GetDeviceCount() const
{
    return static_cast<int>(devices_.size());
}

ModbusRegister* Modbus::AddRegister(int address, const std::string& deviceName, int number,
                                    const std::string& registerName, int interval, bool isWrite, bool wide)
{
    const std::lock_guard guard(lock_);
    const uint32_t key = MakeModbusKey(address & 0xFF, number, isWrite ? ModbusWrite : ModbusRead);
    auto& slot = registers_[key];
    // A register that exists already is updated in place, so pointers to it, including those in
    // the schedule, stay valid.
    if (!slot) slot = std::make_unique<ModbusRegister>();
    ModbusRegister& reg = *slot;
    reg.number = static_cast<uint16_t>(number);
    reg.name = registerName;
    reg.interval = interval;
    reg.isWrite = isWrite;
    reg.wide = wide;
    auto& device = devices_[address & 0xFF];
    if (!device) {
        device = std::make_unique<ModbusDevice>();
        device->address = static_cast<uint8_t>(address);
    }
    device->name = deviceName;
    // Counted before the previous device is released. When a device's only register is added
    // again, the count goes 1, 2, 1; the other order would reach 0 and destroy the device still in
    // use.
    ++device->registerCount;
    ModbusDevice* previous = reg.device;
    reg.device = device.get();
    if (previous) ReleaseDevice(previous);
    return &reg;
}

void Modbus::ReleaseDevice(ModbusDevice* device)
{
    const std::lock_guard guard(lock_);
    // The device is destroyed with its last register, so a caller must not use the pointer after
    // this call unless it knows of another register.
    if (!device || --device->registerCount > 0) return;
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
        if (it->second.get() != device) continue;
        devices_.erase(it);
        return;
    }
}

void Modbus::DestroyRegister(std::map<uint32_t, std::unique_ptr<ModbusRegister>>::iterator it)
{
    // The schedule and pending_ hold plain pointers, so they are cleared before the register is
    // freed. The device pointer is saved first for the same reason and released last.
    Unschedule(it->second.get());
    ModbusDevice* device = it->second->device;
    registers_.erase(it);
    ReleaseDevice(device);
}

void Modbus::RemoveRegister(uint32_t key)
{
    const std::lock_guard guard(lock_);
    const auto it = registers_.find(key);
    if (it != registers_.end()) DestroyRegister(it);
}

void Modbus::RemoveRegister(int device, int number, int direction)
{
    RemoveRegister(MakeModbusKey(device, number, direction));
}

void Modbus::RemoveDevice(ModbusDevice* device)
{
    const std::lock_guard guard(lock_);
    for (auto it = registers_.begin(); it != registers_.end();) {
        // Taken before the erase, which invalidates only the iterator of the removed element.
        auto next = std::next(it);
        if (it->second->device == device) DestroyRegister(it);
        it = next;
    }
}

void Modbus::ChangeDeviceAddress(ModbusDevice* device, int newAddress)
{
    const std::lock_guard guard(lock_);
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
        if (it->second.get() != device) continue;
        // The device object itself stays in place, so its registers still point to it. Their keys
        // in registers_ keep the old address until SortRegisters rebuilds the map.
        std::unique_ptr<ModbusDevice> moved = std::move(it->second);
        devices_.erase(it);
        moved->address = static_cast<uint8_t>(newAddress);
        devices_[newAddress & 0xFF] = std::move(moved);
        return;
    }
}

void Modbus::SortRegisters()
{
    const std::lock_guard guard(lock_);
    std::map<uint32_t, std::unique_ptr<ModbusRegister>> sorted;
    for (auto& [key, reg] : registers_) {
        // The key is computed afresh from the register. Only the owning pointers move into the new
        // map; the registers stay where they are in memory.
        const uint32_t newKey = reg->GetKey();
        sorted[newKey] = std::move(reg);
    }
    registers_.swap(sorted);
}

int Modbus::FindFreeDeviceAddress() const
{
    // Address 0 is never offered, just as ReadTable skips it; -1 means that all 255 are taken.
    for (int address = 1; address <= MaxAddress; ++address)
        if (!devices_.contains(address)) return address;
    return -1;
}

void Modbus::CopyDeviceRegisters(ModbusDevice* device, int newAddress)
{
    const std::lock_guard guard(lock_);
    if (!device || FindDevice(newAddress)) return;
    // Collected first, because AddRegister inserts into the map being walked. The new device comes
    // into being with the first copied register, so a device without registers produces no copy.
    std::vector<const ModbusRegister*> source;
    for (const auto& [key, reg] : registers_)
        if (reg->device == device) source.push_back(reg.get());
    const std::string deviceName = device->name;
    for (const ModbusRegister* reg : source)
        AddRegister(newAddress, deviceName, reg->number, reg->name, reg->interval, reg->isWrite, reg->wide);
}

void Modbus::RemoveAll()
{
    const std::lock_guard guard(lock_);
    // This also empties the slots of a batch under way, so its answers are skipped when they
    // arrive.
    for (const auto& [key, reg] : registers_) Unschedule(reg.get());
    registers_.clear();
    devices_.clear();
}

ModbusRegister* Modbus::GetAxisRegister(int axis) const
{
    if (axis < 0 || axis >= Axes) return nullptr;
    const AxisRegister& a = axisRegisters_[static_cast<size_t>(axis)];
    // The axis stores address and number instead of a pointer, so a register removed meanwhile
    // gives null here. Only the read direction is looked up.
    return FindRegister(MakeModbusKey(a.devAdr, a.posReg, ModbusRead));
}

void Modbus::SetAxisRegister(int axis, const ModbusRegister* reg)
{
    if (axis < 0 || axis >= Axes) return;
    AxisRegister& a = axisRegisters_[static_cast<size_t>(axis)];
    if (!reg) {
        // Resets the whole entry, step mode included.
        a = AxisRegister();
        return;
    }
    a.devAdr = reg->GetDeviceAddress();
    a.posReg = reg->number;
}

int Modbus::GetAxisStepMode(int axis) const
{
    return axis >= 0 && axis < Axes ? axisRegisters_[static_cast<size_t>(axis)].stepMode : 0;
}

void Modbus::SetAxisStepMode(int axis, int mode)
{
    if (axis >= 0 && axis < Axes) axisRegisters_[static_cast<size_t>(axis)].stepMode = mode;
}

std::string Modbus::FormatNumber(int value, int digits) const
{
    return displayHex_ ? IntToHexString(value, digits) : std::to_string(value);
}

int Modbus::ParseNumber(const std::string& text) const
{
    // Uses the same switch as FormatNumber, so a text is read back in the base it was shown in.
    return displayHex_ ? HexToInt(text) : StringToInt(text);
}

void Modbus::ReadTable(ParaFile& file)
{
    const std::lock_guard guard(lock_);
    int baudrate = 0;
    baudrate_ = GetParaInt(file, "Baudrate", baudrate) && baudrate >= MinBaudrate ? baudrate : MinBaudrate;
    int timeout = 0;
    timeout_ = GetParaInt(file, "Timeout", timeout) && timeout > 0 ? timeout : DefaultTimeoutMs;
    bool hex = true;
    GetParaBool(file, "DisplayHex", hex);
    displayHex_ = hex;
    int keep = 0;
    GetParaInt(file, "KeepExisting", keep);
    // With KeepExisting = 1 the file is merged into the table: devices listed again take the new
    // name, while registers already present win over those of the file.
    if (keep != 1) RemoveAll();

    int devices = 0;
    GetParaInt(file, "NumDevices", devices);
    for (int i = 0; i < devices; ++i) {
        int address = 0;
        GetParaIntAt(file, "DevAdr", i, address);
        if ((address & 0xFF) == 0) continue;
        std::string name;
        GetParaStringAt(file, "DevName", i, name);
        auto& device = devices_[address & 0xFF];
        if (!device) {
            device = std::make_unique<ModbusDevice>();
            device->address = static_cast<uint8_t>(address);
        }
        device->name = name;
    }

    int registers = 0;
    GetParaInt(file, "NumRegisters", registers);
    for (int i = 0; i < registers; ++i) {
        int address = 0;
        GetParaIntAt(file, "RegAdr", i, address);
        if ((address & 0xFFFF) == 0) continue;
        // The devices must have been read before the registers; a register whose device is not in
        // the table is dropped.
        ModbusDevice* device = FindDevice(address);
        if (!device) continue;
        auto reg = std::make_unique<ModbusRegister>();
        int number = 0;
        GetParaIntAt(file, "RegNum", i, number);
        reg->number = static_cast<uint16_t>(number);
        GetParaStringAt(file, "RegName", i, reg->name);
        GetParaIntAt(file, "RegInterval", i, reg->interval);
        int flag = 0;
        if (GetParaIntAt(file, "RegWrite", i, flag)) reg->isWrite = flag != 0;
        flag = 0;
        if (GetParaIntAt(file, "RegSize", i, flag)) reg->wide = flag != 0;
        reg->device = device;
        // Device, number and direction make up the key, so it is taken only after they are set.
        const uint32_t key = reg->GetKey();
        if (registers_.contains(key)) continue;
        // Counted after the duplicate check, so that the count matches the registers really held
        // and ReleaseDevice reaches 0 with the last one.
        ++device->registerCount;
        registers_[key] = std::move(reg);
    }

    for (int axis = 0; axis < Axes; ++axis) {
        AxisRegister& a = axisRegisters_[static_cast<size_t>(axis)];
        GetParaIntAt(file, "AxisStepMode", axis, a.stepMode);
        GetParaIntAt(file, "AxisDevAdr", axis, a.devAdr);
        GetParaIntAt(file, "AxisPosReg", axis, a.posReg);
    }
}

void Modbus::WriteTable(ParaFile& file) const
{
    const std::lock_guard guard(lock_);
    SetParaInt(file, "Baudrate", baudrate_);
    SetParaInt(file, "Timeout", timeout_);
    SetParaInt(file, "DisplayHex", displayHex_ ? 1 : 0);
    int index = 0;
    for (const auto& [address, device] : devices_) {
        SetParaIntAt(file, "DevAdr", index, device->address);
        SetParaStringAt(file, "DevName", index, device->name);
        ++index;
    }
    // The count is written after the loop, when the number of consecutive entries is known.
    SetParaInt(file, "NumDevices", index);
    index = 0;
    for (const auto& [key, reg] : registers_) {
        SetParaIntAt(file, "RegNum", index, reg->number);
        SetParaStringAt(file, "RegName", index, reg->name);
        SetParaIntAt(file, "RegAdr", index, reg->GetDeviceAddress());
        SetParaIntAt(file, "RegInterval", index, reg->interval);
        SetParaIntAt(file, "RegWrite", index, reg->isWrite ? 1 : 0);
        SetParaIntAt(file, "RegSize", index, reg->wide ? 1 : 0);
        ++index;
    }
    SetParaInt(file, "NumRegisters", index);
    for (int axis = 0; axis < Axes; ++axis) {
        const AxisRegister& a = axisRegisters_[static_cast<size_t>(axis)];
        SetParaIntAt(file, "AxisStepMode", axis, a.stepMode);
        SetParaIntAt(file, "AxisDevAdr", axis, a.devAdr);
        SetParaIntAt(file, "AxisPosReg", axis, a.posReg);
    }
}

// ---- The schedule ------------------------------------------------------------------------------

ModbusLink& Modbus::Link()
{
    return link_ ? *link_ : defaultLink_;
}

void Modbus::SetLink(ModbusLink* link)
{
    const std::lock_guard guard(lock_);
    // The link is not owned and must outlive its use here; null returns to the default link.
    link_ = link;
}

size_t Modbus::GetScheduledCount() const
{
    const std::lock_guard guard(lock_);
    return schedule_.size();
}

void Modbus::Push(ModbusRegister* reg)
{
    // The caller holds lock_, and the rest of schedule_ must already be a heap, because push_heap
    // only sifts in the last element.
    schedule_.push_back(reg);
    std::push_heap(schedule_.begin(), schedule_.end(), DueLater);
}

void Modbus::Unschedule(const ModbusRegister* reg)
{
    const auto removed = std::remove(schedule_.begin(), schedule_.end(), reg);
    if (removed != schedule_.end()) {
        schedule_.erase(removed, schedule_.end());
        // Removing from the middle breaks the heap order, so it is built anew.
        std::make_heap(schedule_.begin(), schedule_.end(), DueLater);
    }
    // The slot is set to null instead of being closed up, because the position in pending_ must
    // keep matching the entry in the buffer.
    std::replace(pending_.begin(), pending_.end(), const_cast<ModbusRegister*>(reg), static_cast<ModbusRegister*>(nullptr));
}

void Modbus::ClearSchedule()
{
    const std::lock_guard guard(lock_);
    // A flag left set would make ScheduleRead and ScheduleWrite ignore the register from then on.
    for (ModbusRegister* reg : schedule_) reg->queued = false;
    schedule_.clear();
    awaitingReply_ = false;
    buffer_.Clear();
    pending_.fill(nullptr);
    module_ = nullptr;
    moduleId_ = 0;
}

void Modbus::ScheduleRead(ModbusRegister* reg)
{
    const std::lock_guard guard(lock_);
    // The queued flag keeps a register from entering the heap twice.
    if (!reg || reg->isWrite || reg->queued) return;
    reg->queued = true;
    reg->due = tick_ + TicksOf(reg->interval);
    LogMessage(LogModbusMessage, "ScheduleRead reg=%d t=%d", reg->number, reg->due);
    Push(reg);
}

void Modbus::ScheduleWrite(ModbusRegister* reg, int32_t value)
{
    const std::lock_guard guard(lock_);
    if (!reg || !reg->isWrite) return;
    // The value is stored even when the write is already queued, so several writes before the next
    // batch go out as one, with the last value.
    reg->value = value;
    if (reg->queued) return;
    reg->queued = true;
    // At tick 10 the write is due at 11, the tick the next Poll sets; it goes out then unless an
    // answer is still awaited.
    reg->due = tick_ + 1;
    LogMessage(LogModbusMessage, "ScheduleWrite reg=%d t=%d", reg->number, reg->due);
    Push(reg);
}

void Modbus::Poll()
{
    // The module list's lock is never taken inside the schedule's.
    unsigned generation = 0;
    IoModule* primary = nullptr;
    ModuleId primaryId = 0;
    {
        const auto mappingLock = mapping_.Lock();
        generation = mapping_.GetModuleListGeneration();
        primary = mapping_.GetPrimaryModule();
        primaryId = primary ? primary->GetModuleId() : 0;
    }
    const std::lock_guard guard(lock_);
    // Time goes on without a module too, so overdue registers are sent as soon as there is one.
    ++tick_;
    if (module_ && generation != moduleGeneration_) {
        // The module went with its list: what it was asked goes to the next one.
        if (awaitingReply_) AbandonBatch();
        module_ = nullptr;
    }
    if (!module_) {
        if (!primary) return;
        module_ = primary;
        moduleGeneration_ = generation;
    }
    moduleId_ = primaryId;
    if (awaitingReply_) HandleResults();
    // Tested again instead of using else: when the answers came in or the batch was given up, the
    // next batch leaves in the same poll.
    if (!awaitingReply_) Dispatch();
}

void Modbus::Dispatch()
{
    buffer_.Clear();
    pending_.fill(nullptr);
    size_t entry = 0;
    while (!schedule_.empty() && buffer_.GetFree() > DispatchReserve && entry < pending_.size()) {
        ModbusRegister* reg = schedule_.front();
        // The top is the earliest, so when it is not due nothing below it is.
        if (TickDifference(reg->due, tick_) > 0) break;
        std::pop_heap(schedule_.begin(), schedule_.end(), DueLater);
        schedule_.pop_back();
        LogMessage(LogModbusMessage, "Dispatch Action reg=%d w=%d t=%d", reg->number, reg->isWrite ? 1 : 0, reg->due);
        const int device = reg->GetDeviceAddress();
        // Preset as a read of one register; the remaining bytes are 0. Bytes 4 and 5 hold the
        // number of registers, which becomes 2 for a wide value.
        uint8_t request[WideWriteRequestLength] = {static_cast<uint8_t>(device), FunctionRead,
                                                   static_cast<uint8_t>(reg->number >> 8),
                                                   static_cast<uint8_t>(reg->number), 0, 1};
        bool pushed = false;
        if (reg->isWrite) {
            const uint32_t value = static_cast<uint32_t>(reg->value.load());
            request[1] = FunctionWrite;
            if (reg->wide) {
                request[5] = 2;
                request[6] = 4;
                // High byte first: 0x12345678 goes out as 12 34 56 78.
                for (int i = 0; i < 4; ++i) request[7 + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
                pushed = buffer_.Push(request, WideWriteRequestLength, WriteAnswerLength);
            } else {
                request[6] = 2;
                // Only the low 16 bits are sent: 70000 = 0x11170 goes out as 11 70, and -1 as FF
                // FF.
                request[7] = static_cast<uint8_t>(value >> 8);
                request[8] = static_cast<uint8_t>(value);
                pushed = buffer_.Push(request, WriteRequestLength, WriteAnswerLength);
            }
            // Cleared on sending, so a new value set while this batch is under way queues another
            // write.
            reg->queued = false;
        } else {
            if (reg->wide) request[5] = 2;
            pushed = buffer_.Push(request, ReadRequestLength, reg->wide ? WideReadAnswerLength : ReadAnswerLength);
            // Counted from now, not from the old due tick, so a delayed read does not try to catch
            // up on missed intervals.
            reg->due = tick_ + TicksOf(reg->interval);
            LogMessage(LogModbusMessage, "RescheduleRead reg=%d t=%d", reg->number, reg->due);
            Push(reg);
        }
        // The register takes the same position as its entry in the buffer, which is how
        // HandleResults pairs them.
        if (pushed) pending_[entry++] = reg;
    }
    if (entry == 0) return;
    if (IsLogEnabled(LogModbusInfo)) LogMessage(LogModbusInfo, "%s", buffer_.Dump("MODBUS Send").c_str());
    Link().Send(moduleId_, buffer_.GetData(), buffer_.GetLength());
    awaitingReply_ = true;
    sentTick_ = tick_;
}

void Modbus::AbandonBatch()
{
    LogMessage(LogError, "Modbus no answer within %d ms to a batch of %d requests, sent again",
               timeout_ * buffer_.GetCount(), buffer_.GetCount());
    awaitingReply_ = false;
    for (ModbusRegister* reg : pending_) {
        if (!reg) continue;
        // Reads went back into the heap when they were sent and writes did not, unless a new value
        // was scheduled since; the flag prevents a second entry.
        if (!reg->queued) {
            reg->queued = true;
            schedule_.push_back(reg);
        }
        reg->due = tick_;
    }
    // Changing due ticks inside the heap breaks its order, so registers are appended plainly above
    // and the heap is rebuilt once at the end.
    std::make_heap(schedule_.begin(), schedule_.end(), DueLater);
    pending_.fill(nullptr);
}

void Modbus::HandleResults()
{
    if (!Link().Receive(moduleId_, buffer_.GetData(), ModbusBuffer::MaxSize)) {
        // The bus time-out per request, and a tick for the link.
        const int limit = TicksOf(timeout_ * buffer_.GetCount()) + 1;
        // With a time-out of 100 ms and three requests the batch may take TicksOf(300) + 1 ticks;
        // it is given up on the first tick beyond that.
        if (TickDifference(tick_, sentTick_) > limit) AbandonBatch();
        return;
    }
    if (IsLogEnabled(LogModbusInfo)) LogMessage(LogModbusInfo, "%s", buffer_.Dump("MODBUS Recv").c_str());
    awaitingReply_ = false;
    buffer_.Rewind();
    for (int i = 0; i < buffer_.GetCount(); ++i) {
        int status = 0;
        int length = 0;
        // Called before the check for a removed register, so that the cursor moves on and later
        // answers stay paired with their registers.
        const uint8_t* answer = buffer_.NextEntry(status, length);
        ModbusRegister* reg = pending_[static_cast<size_t>(i)];
        if (!reg) continue; // removed from the table meanwhile
        // The register keeps its last value. A read is already scheduled again, while a failed
        // write is not repeated.
        if (!answer || length < 1 || status != 0) {
            LogMessage(LogError, "Handle Results Error=%d r=%d", status, reg->number);
            continue;
        }
        const uint8_t function = length >= 2 ? answer[1] : 0;
        const bool forWrite = function == FunctionWrite || function == WriteFault;
        const bool forRead = function == FunctionRead || function == ReadFault;
        if (answer[0] != reg->GetDeviceAddress() || (reg->isWrite ? forRead : forWrite)) {
            // Not the answer to this request (one of an abandoned batch, arriving late).
            LogMessage(LogError, "Handle Results answer of slave %d function %d does not fit reg=%d", answer[0],
                       function, reg->number);
            continue;
        }
        switch (function) {
        case FunctionRead:
            if (!reg->wide && length == ReadAnswerLength) {
                // A narrow value is unsigned, so FF FE gives 65534; in a wide register FF FF FF FE
                // gives -2.
                reg->value = (answer[3] << 8) | answer[4];
            } else if (reg->wide && length == WideReadAnswerLength) {
                // The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more
                // does not overflow an int.
                reg->value = static_cast<int32_t>(static_cast<uint32_t>(answer[3]) << 24 |
                                                  static_cast<uint32_t>(answer[4]) << 16 |
                                                  static_cast<uint32_t>(answer[5]) << 8 | answer[6]);
            } else {
                LogMessage(LogError, "Handle Results read size error");
                break;
            }
            LogMessage(LogModbusMessage, "Handle Results reg=%d v=%d", reg->number, reg->value.load());
            break;
        case FunctionWrite:
            if (length == WriteAnswerLength) LogMessage(LogDebug, "Handle Results WriteOk reg=%d", reg->number);
            break;
        case ReadFault: LogMessage(LogError, "Handle Results ReadFault reg=%d", reg->number); break;
        case WriteFault: LogMessage(LogError, "Handle Results WriteFault reg=%d", reg->number); break;
        default: break;
        }
    }
    pending_.fill(nullptr);
}
