/*
 * Keeps what one module said about itself and hands out copies of it. NewModule checks an
 * identification frame, gives both addresses to the transport, then stores the texts and the
 * version answers derived from them. The getters, the error record and FillRecord read that state
 * under identityLock_, and calls into the transport are made before the lock is taken, so the two
 * locks do not nest.
 */
#include "driver/src/ModuleInfo.h"

#include "driver/src/Log_Client.h"
#include "driver/src/ModuleFrames.h"
#include "driver/src/NetInterface.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

constexpr const char* Software131 = "Sw V1.31";
constexpr const char* Software135 = "Sw V1.35";

// Copies text into a fixed field, zero-terminated when it is shorter than the field.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text, bool terminate = true)
{
    // With terminate set, one byte is held back for the zero. Without it a text as long as the
    // field fills the field completely, so a reader has to bound it by the field's size.
    const size_t room = terminate ? N - 1 : N;
    const size_t n = std::min(room, text.size());
    std::memcpy(field, text.data(), n);
    if (n < N) std::memset(field + n, 0, N - n);
}

} // namespace

ModuleInfo::ModuleInfo(ModuleId id, JobList& jobs, AlarmClock& alarm, DriverStatistics& statistics)
    : NetworkBuffer(jobs, alarm, statistics), id_(id)
{
}

bool ModuleInfo::NewModule(NetInterface& adapter, const uint8_t* frame, uint32_t length)
{
    ModuleFrameView view;
    // All refusals come before the first write, so a rejected frame leaves the old identity in
    // place.
    if (!ParseModuleFrame(frame, length, view) || !view.dataInFrame || view.hlpLen == 0 ||
        view.code != ModuleCodeIdentification)
        return false;
    const ModuleIdentText text = ParseIdentification(view.data, view.hlpLen);
    SharedLogPrint(LogDriverMessage, "NewModule: %s hw=%s sw=%s", text.name.c_str(), text.hardware.c_str(),
                   text.software.c_str());
    // The frame's destination is the card's address (the source of every later frame),
    // its source the module's.
    SetAddresses(&adapter, view.header.dest, view.header.source);
    std::lock_guard lock(identityLock_);
    name_ = text.name;
    hardware_ = text.hardware;
    software_ = text.software;
    // The comparison goes byte by byte: "Sw V1.31" itself is not newer, while "Sw V1.35" satisfies
    // both tests. An empty text sorts below both.
    newerThan131_ = std::strcmp(software_.c_str(), Software131) > 0;
    atLeast135_ = std::strcmp(software_.c_str(), Software135) >= 0;
    view.header.source.CopyTo(error_.mac);
    error_.module = static_cast<int32_t>(id_);
    return true;
}

std::string ModuleInfo::Name()
{
    std::lock_guard lock(identityLock_);
    return name_;
}

std::string ModuleInfo::Hardware()
{
    std::lock_guard lock(identityLock_);
    return hardware_;
}

std::string ModuleInfo::Software()
{
    std::lock_guard lock(identityLock_);
    return software_;
}

bool ModuleInfo::IsNewerThan131()
{
    std::lock_guard lock(identityLock_);
    return newerThan131_;
}

bool ModuleInfo::IsAtLeast135()
{
    std::lock_guard lock(identityLock_);
    return atLeast135_;
}

void ModuleInfo::SetError(int32_t number)
{
    std::lock_guard lock(identityLock_);
    // Number 0 means no error, so SetError(0) makes TakeError return false.
    error_.number = number;
    error_.module = 0;
    error_.text[0] = '\0';
    error_.time = static_cast<int32_t>(std::time(nullptr));
}

bool ModuleInfo::TakeError(DriverErrorRecord& record, bool clear)
{
    std::lock_guard lock(identityLock_);
    if (error_.number == 0) return false;
    record = error_;
    // Only the number is reset; the caller already holds the full copy.
    if (clear) error_.number = 0;
    return true;
}

void ModuleInfo::FillRecord(ModuleInfoRecord& record)
{
    // These three come from the transport and are fetched before identityLock_ is taken.
    const MacAddress mac = ModuleMac();
    const LinkState state = GetModStat();
    NetInterface* adapter = Adapter();
    record = ModuleInfoRecord{};
    record.moduleId = id_;
    {
        std::lock_guard lock(identityLock_);
        CopyField(record.software, software_);
        CopyField(record.hardware, hardware_);
        // The name may use the whole field and then has no closing zero.
        CopyField(record.name, name_, false);
    }
    mac.CopyTo(record.mac);
    record.linkState = state;
    record.capacity = MotionCapacity;
    if (adapter != nullptr) CopyField(record.adapterName, adapter->Name());
}

NetInterface* ModuleInfo::ListeningOn()
{
    std::lock_guard lock(identityLock_);
    return listeningOn_;
}

void ModuleInfo::SetListeningOn(NetInterface* adapter)
{
    std::lock_guard lock(identityLock_);
    listeningOn_ = adapter;
}
