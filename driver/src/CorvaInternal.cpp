/*
 * Finds modules by sending RESCOM frames and keeps what answers in a registry keyed by an id
 * derived from the address. A scan sends and sleeps on the caller's thread, while the cards'
 * receive threads pass each identification to HandleIdentification, which creates or renews the
 * record and puts it in RESCOM. The scan notices this through the registry's size and the record's
 * identification count, then settles each RESCOM module as FREE, DOWN or kept for opening. Lookups
 * hand out shared ownership, so a record removed meanwhile lives until its last user drops it.
 */
#include "driver/src/CorvaInternal.h"

#include "core/Language.h"
#include "driver/src/Log_Client.h"
#include "driver/src/ModuleFrames.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

// Broadcast scans go on while new modules appear, but at least this many passes.
constexpr int MinimumPasses = 3;
// An open whose module left the last pass unanswered (its reset went unseen) resets it
// again, up to this many times.
constexpr int OpenExtraPasses = 5;

// Serves two decisions: which modules FirstFreeFrom may offer, and which silent ones the end of a
// scan may remove. A state added here therefore becomes both selectable and removable.
bool IsFreeOrDown(NetworkBuffer::LinkState state)
{
    return state == NetworkBuffer::StatFree || state == NetworkBuffer::StatDown;
}

// The affinity mask of the process as a word of the first 32 processors.
uint32_t AffinityWord()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed query gives 0, which in the log reads as an empty mask.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    uint32_t word = 0;
    // Processors 0 and 2 give 0x00000005; higher-numbered processors than 31 do not appear in the
    // word.
    for (int cpu = 0; cpu < 32; ++cpu)
        if (CPU_ISSET(cpu, &set)) word |= 1u << cpu;
    return word;
}

} // namespace

const char* DriverErrorMessage(int32_t number)
{
    switch (number) {
    case DriverErrorNone: return "no error";
    case DriverErrorModuleNotFound: return "module not found";
    case DriverErrorRange: return "range or parameter error";
    case DriverErrorNoAdapter: return "pcap: unable to open network device list";
    case DriverErrorSendThread: return "pthread_create() failed";
    default: return "unknown error number";
    }
}

// Failures do not leave the constructor as exceptions: they are put in the global record, whose
// negative numbers make Scan return at once. Members are built before the body runs, so the
// registry and its locks exist when the first receive thread calls back.
CorvaInternal::CorvaInternal(PacketPort& port, DriverClock& clock, DriverStatistics& statistics, int64_t scanPassUs)
    : statistics_(statistics), scanPassUs_(scanPassUs), alarm_(statistics, clock), jobs_(statistics)
{
    const uint32_t process = AffinityWord();
    const long processors = sysconf(_SC_NPROCESSORS_CONF);
    // Eight processors give (1 << 8) - 1 = 0xFF. From 32 on the full mask is taken directly,
    // because shifting a 32-bit value by 32 is undefined; a failed query (-1) is raised to 0 and
    // gives an empty mask.
    const uint32_t system = processors >= 32 ? 0xFFFFFFFFu : (1u << std::max(0L, processors)) - 1;
    SharedLogPrint(LogDriverMessage, "ProcessAffinity=%08X SystemAffinity=%08X", process, system);

    AdapterList cards(port);
    for (;;) {
        auto adapter = std::make_unique<NetInterface>(*this, statistics_);
        if (!cards.OpenNextAdapter(*adapter)) break;
        adapter->SetOpened(true);
        // A card whose receive thread does not start is still kept, so scans go on sending through
        // it.
        if (!adapter->StartReadThread())
            SharedLogPrint(LogDriverError, "ReadThread of %s not started", adapter->Name().c_str());
        adapters_.push_back(std::move(adapter));
    }
    if (adapters_.empty()) {
        SetError(DriverErrorNoAdapter);
        return;
    }
    if (!jobs_.StartSendThread()) SetError(DriverErrorSendThread);
}

CorvaInternal::~CorvaInternal()
{
    SharedLogPrint(LogDriverMessage, "CorvaInternal destructor, list.clear()");
    // No receive thread hands frames in any more; then the modules go (each waits until
    // the send thread is done with its frames), and only then the cards they send on.
    for (auto& adapter : adapters_) adapter->StopReadThread();
    // Swapping empties the registry in one step under the lock, and the records are then released
    // without it, since their release may wait for the send thread.
    std::map<ModuleId, std::shared_ptr<ModuleInfo>> modules;
    {
        std::unique_lock lock(registryLock_);
        modules.swap(registry_);
    }
    modules.clear();
    adapters_.clear();
    SharedLogPrint(LogDriverMessage, "CorvaInternal destructor ok");
}

// ---- Registry -----------------------------------------------------------------------------

std::shared_ptr<ModuleInfo> CorvaInternal::FindModule(ModuleId id)
{
    // The shared pointer is copied while the lock is held, so the record stays valid for the
    // caller even if a scan removes it from the registry right after.
    std::shared_lock lock(registryLock_);
    const auto found = registry_.find(id);
    return found == registry_.end() ? nullptr : found->second;
}

std::shared_ptr<NetworkBuffer> CorvaInternal::FindModuleShared(ModuleId id)
{
    return FindModule(id);
}

std::shared_ptr<ModuleInfo> CorvaInternal::GetModule(ModuleId id, bool lenient)
{
    std::shared_ptr<ModuleInfo> module = FindModule(id);
    if (!module) {
        SetError(DriverErrorModuleNotFound);
        return nullptr;
    }
    // Read once, so the whole decision rests on one value. It is a snapshot: the link may change
    // state after the module is returned, and callers have to cope with that.
    const NetworkBuffer::LinkState state = module->GetModStat();
    const bool allowed = state == NetworkBuffer::StatConnected ||
                         (lenient && (state == NetworkBuffer::StatUpdate || state == NetworkBuffer::StatBroken));
    if (!allowed) {
        SetModuleError(*module, DriverErrorModuleState);
        return nullptr;
    }
    return module;
}

ModuleId CorvaInternal::FirstFreeFrom(ModuleId from)
{
    // The candidates are copied first so that their states are read without the registry's lock.
    // Map order keeps them sorted by id: with ids 5 and 9 and `from` 6, the search starts at 9.
    std::vector<std::shared_ptr<ModuleInfo>> candidates;
    {
        std::shared_lock lock(registryLock_);
        for (auto it = registry_.lower_bound(from); it != registry_.end(); ++it) candidates.push_back(it->second);
    }
    for (const auto& module : candidates)
        if (IsFreeOrDown(module->GetModStat())) return module->Id();
    return 0;
}

std::shared_ptr<ModuleInfo> CorvaInternal::FindModuleByMac(const MacAddress& mac)
{
    // The id may not identify the address by itself, so the whole address is compared too; another
    // address found under the same id counts as not found.
    std::shared_ptr<ModuleInfo> module = FindModule(ModuleIdOfMac(mac));
    if (module && module->ModuleMac() == mac) return module;
    return nullptr;
}

size_t CorvaInternal::ModuleCount()
{
    std::shared_lock lock(registryLock_);
    return registry_.size();
}

// ---- Scans --------------------------------------------------------------------------------

void CorvaInternal::SendToAdapter(NetInterface& adapter, const MacAddress& target, bool broadcast)
{
    uint8_t rescom[LinkHeaderBytes];
    BuildControlFrame(rescom, target, adapter.Mac(), LinkLenRescom);
    // A failed transmission is only logged, and the scan carries on with its next card or pass.
    if (adapter.TransmitFrame(rescom, sizeof rescom) == 0) return;
    if (broadcast)
        SharedLogPrint(LogDriverError, "SendBroadcast failed: src=%s ", FormatMac(adapter.Mac()).c_str());
    else
        SharedLogPrint(LogDriverError, "Send RESCOM failed: src=%s ", FormatMac(adapter.Mac()).c_str());
}

// Waits out passes until the answers settle, then visits the registry once to remove silent
// modules and settle those in RESCOM. The result tells whether that visit met a module in RESCOM,
// even if ending its conversation failed.
bool CorvaInternal::Scan(const MacAddress& target, NetInterface* adapter, bool forUpdate)
{
    if (GlobalError() < 0) return false;
    // One scan at a time: the scan count, the opening flag and the end-of-scan visit of
    // one scan are not to be mixed with another's.
    std::lock_guard scanGuard(scanLock_);
    // Set before the first RESCOM goes out, because the receive thread reads it when the
    // identification arrives to decide whether to send a NOP.
    openingForUpdate_.store(adapter != nullptr && forUpdate, std::memory_order_release);
    scanCount_.fetch_add(1, std::memory_order_acq_rel);
    statistics_.Count(StatCounter::Scans);
    const bool broadcast = target.IsBroadcast();
    SharedLogPrint(LogDriverMessage, "Network scan started");

    std::vector<NetInterface*> cards;
    if (adapter != nullptr) cards.push_back(adapter);
    else
        for (auto& card : adapters_) cards.push_back(card.get());

    // An open must end with the module answering the last RESCOM it may have taken: each
    // RESCOM resets the module's numbering, and a reset whose identification was lost
    // leaves the two ends out of step. A pass it did not answer is followed by another, up
    // to OpenExtraPasses; so is a module slow to answer at all (a busy computer).
    const std::shared_ptr<ModuleInfo> opened = adapter != nullptr ? FindModuleByMac(target) : nullptr;
    bool answeredAny = false;
    bool answeredLast = false;
    int extraPasses = 0;
    for (int pass = 0;; ++pass) {
        // Read before sending, so that an answer arriving at once still changes the count.
        const uint32_t identifiedBefore = opened ? opened->Identifications() : 0;
        for (NetInterface* card : cards) {
            // Once per scan, matched by the single StopListening after the registry visit.
            if (pass == 0) card->StartListening();
            SendToAdapter(*card, target, adapter == nullptr);
        }
        const size_t before = ModuleCount();
        std::this_thread::sleep_for(std::chrono::microseconds(scanPassUs_));
        const bool grew = ModuleCount() > before;
        answeredLast = opened && opened->Identifications() != identifiedBefore;
        answeredAny = answeredAny || answeredLast;
        // A directed scan seeks one module, so a new registry entry ends it without the minimum
        // passes.
        if (!broadcast && grew) break;
        // Without a module being opened, the scan ends at the first pass from the third on that
        // adds nothing. For an opened module that never answers, passes 0 to 2 are followed by
        // five extra ones: eight in all, about 2.7 s at the default period.
        if (pass + 1 >= MinimumPasses && !grew) {
            if (!opened || answeredLast || extraPasses == OpenExtraPasses) break;
            ++extraPasses;
            SharedLogPrint(LogDriverWarning, "Scan: %s did not answer the last RESCOM, once more",
                           FormatMac(target).c_str());
        }
    }
    scanCount_.fetch_sub(1, std::memory_order_acq_rel);
    // The module to open is kept for it only when its last reset was seen.
    const bool keepForOpen = adapter != nullptr && (!opened || answeredLast);

    bool result = false;
    std::vector<std::shared_ptr<ModuleInfo>> removed;
    {
        std::unique_lock lock(registryLock_);
        for (auto it = registry_.begin(); it != registry_.end();) {
            ModuleInfo& module = *it->second;
            const NetworkBuffer::LinkState state = module.GetModStat();
            // The limit is one microsecond above 30 s: a module silent for exactly 30,000,000 µs
            // stays.
            if (IsFreeOrDown(state) && module.TimeSinceReceive() >= SilentRemovalUs) {
                statistics_.Count(StatCounter::ModulesRemoved);
                // The pointer is moved out before the erase, so the record is not destroyed while
                // the registry is locked.
                removed.push_back(std::move(it->second));
                it = registry_.erase(it);
                continue;
            }
            if (state == NetworkBuffer::StatRescom) {
                const std::string mac = FormatMac(module.ModuleMac());
                // Ends the conversation with a module that was only being looked for. It becomes
                // FREE, ready to be opened, when ENDCOM went out, and DOWN when there was no card
                // or the transmission failed.
                if (!keepForOpen) {
                    NetInterface* card = module.Adapter();
                    uint8_t endcom[LinkHeaderBytes];
                    BuildControlFrame(endcom, module.ModuleMac(), card != nullptr ? card->Mac() : MacAddress{},
                                      LinkLenEndcom);
                    if (card == nullptr || card->TransmitFrame(endcom, sizeof endcom) != 0) {
                        SharedLogPrint(LogDriverError, "Scan ENDCOM failed: dst=%s ", mac.c_str());
                        module.SetModStat(NetworkBuffer::StatDown);
                    } else {
                        module.SetModStat(NetworkBuffer::StatFree);
                        SharedLogPrint(LogDriverWarning, "New Module registered: %s ", mac.c_str());
                    }
                } else {
                    SharedLogPrint(LogDriverWarning, "New Module to open: %s ", mac.c_str());
                }
                result = true;
            }
            ++it;
        }
    }
    for (NetInterface* card : cards) card->StopListening();
    openingForUpdate_.store(false, std::memory_order_release);
    // Released outside the registry's lock (each waits for the send thread to let go).
    removed.clear();
    return result;
}

// Runs on a card's receive thread. Frames that do not parse, carry no data or have another code
// are dropped before they are counted. A known module has its record renewed in place, so holders
// of the pointer see the new state.
void CorvaInternal::HandleIdentification(NetInterface& adapter, const uint8_t* frame, uint32_t length)
{
    ModuleFrameView view;
    if (!ParseModuleFrame(frame, length, view) || !view.dataInFrame || view.hlpLen == 0 ||
        view.code != ModuleCodeIdentification)
        return;
    statistics_.Count(StatCounter::Identifications);
    const ModuleId id = ModuleIdOfMac(view.header.source);
    std::shared_ptr<ModuleInfo> module = FindModule(id);
    if (module) {
        module->NewModule(adapter, frame, length);
    } else {
        if (CardIsFull(adapter, view.header.source)) return;
        auto fresh = std::make_shared<ModuleInfo>(id, jobs_, alarm_, statistics_);
        // Filled in before insertion, so other threads never find a record in the registry that
        // has not yet taken its identification.
        fresh->NewModule(adapter, frame, length);
        std::unique_lock lock(registryLock_);
        // Another card's receive thread may have put it in meanwhile.
        auto [it, inserted] = registry_.emplace(id, fresh);
        module = it->second;
        if (!inserted) {
            // The other thread's record wins and takes this identification as well; the one built
            // here is discarded. Unlocking first keeps that work out of the registry's lock.
            lock.unlock();
            module->NewModule(adapter, frame, length);
        }
    }
    module->SetModStat(NetworkBuffer::StatRescom);
    if (!openingForUpdate_.load(std::memory_order_acquire)) {
        CommandRecord nop;
        EncodeNop(nop);
        module->SendImmediate(nop);
    }
    // Counted last: Scan takes a changed count as an answer, and by then the state is set and any
    // NOP has been handed over.
    module->CountIdentification();
}

bool CorvaInternal::CardIsFull(NetInterface& adapter, const MacAddress& mac)
{
    size_t onCard = 0;
    {
        std::shared_lock lock(registryLock_);
        for (const auto& [id, module] : registry_)
            if (module->Adapter() == &adapter) ++onCard;
    }
    // With 63 modules on the card one more is accepted; with 64 it is refused.
    if (onCard < MaxModulesPerCard) return false;
    refused_.fetch_add(1, std::memory_order_relaxed);
    SharedLogPrint(LogDriverWarning, "New Module refused: %s, card %s holds %d modules", FormatMac(mac).c_str(),
                   adapter.Name().c_str(), static_cast<int>(onCard));
    return true;
}

// ---- Errors -------------------------------------------------------------------------------

void CorvaInternal::SetError(int32_t number)
{
    {
        // The record holds one error, so a newer one replaces an unread one. Counting and logging
        // happen after the lock is released.
        std::lock_guard lock(errorLock_);
        globalError_.number = number;
        globalError_.module = 0;
        globalError_.text[0] = '\0';
        globalError_.time = static_cast<int32_t>(std::time(nullptr));
    }
    statistics_.Count(StatCounter::Errors);
    SharedLogPrint(LogDriverError, "SetError n=%d Mod=%d %s", number, 0, "");
}

void CorvaInternal::SetModuleError(ModuleInfo& module, int32_t number)
{
    // The global record is left alone, so an error of one module does not stop scans.
    module.SetError(number);
    statistics_.Count(StatCounter::Errors);
    SharedLogPrint(LogDriverError, "SetError n=%d Mod=%d %s", number, 0, "");
}

int32_t CorvaInternal::GlobalError()
{
    std::lock_guard lock(errorLock_);
    return globalError_.number;
}

bool CorvaInternal::TakeGlobalError(DriverErrorRecord& record, bool clear)
{
    // Copying and clearing under one lock means an error set by another thread in between cannot
    // be lost.
    std::lock_guard lock(errorLock_);
    if (globalError_.number == 0) return false;
    record = globalError_;
    // Zeroing the number is enough, since the other fields are not handed out while it is 0.
    if (clear) globalError_.number = 0;
    return true;
}

// Both texts are copied into strings before the output is cleared, so `record` and `output` may be
// the same object.
void CorvaInternal::FormatError(const DriverErrorRecord& record, DriverErrorRecord& output)
{
    const std::string message = Translate(DriverErrorMessage(record.number));
    // The stored text may fill its field without a terminating zero.
    const std::string stored(record.text, strnlen(record.text, sizeof record.text));
    // One byte is held back for the terminating zero; when the two texts are too long together,
    // the end of the stored text is cut first.
    const std::string text = (message + stored).substr(0, sizeof output.text - 1);
    std::memset(output.text, 0, sizeof output.text);
    std::memcpy(output.text, text.data(), text.size());
}
