/*
 * Turns signal numbers into per-module bit masks and compares input bits with them. AddInput and
 * RemoveInput go through Locate, which finds a signal's module entry and bit; Check then walks the
 * entries. SetStopCondition hands entry 0 to the primary module and copies the whole condition
 * into ActiveStopCondition when another module is involved. That copy holds plain module pointers,
 * so it is tagged with the generation of the module list and dropped, under the slot's lock,
 * before it is used with a different list.
 */
#include "io/StopCondition.h"

#include "core/Logging.h"
#include "driver/src/CorvaDriver.h"
#include "io/IoMapping.h"

ActiveStopSlot ActiveStopCondition;

namespace {

IoModuleBase* PrimaryPinModel()
{
    return dynamic_cast<IoModuleBase*>(TheIoMapping.GetPrimaryModule());
}

} // namespace

StopCondition::StopCondition()
{
    Clear();
}

StopCondition::StopCondition(int signal, bool isEStop, bool runLevel)
{
    Clear();
    AddInput(signal, isEStop, runLevel);
}

StopCondition::StopCondition(int signal1, int signal2, bool isEStop, bool runLevel1, bool runLevel2)
{
    Clear();
    AddInput(signal1, isEStop, runLevel1);
    AddInput(signal2, isEStop, runLevel2);
}

void StopCondition::Clear()
{
    selectMask_.clear();
    estopSelectMask_.clear();
    stateMask_.clear();
    modules_.clear();
    AddModule(PrimaryPinModel());
}

int StopCondition::FindModule(const IoModuleBase* module) const
{
    for (size_t k = 0; k < modules_.size(); ++k)
        if (modules_[k] == module) return static_cast<int>(k);
    return -1;
}

// The four vectors must grow together, since index k names the same module in each. Null is
// refused, so Check can dereference every entry without a test.
int StopCondition::AddModule(IoModuleBase* module)
{
    if (!module) return -1;
    modules_.push_back(module);
    selectMask_.push_back(0);
    estopSelectMask_.push_back(0);
    stateMask_.push_back(0);
    return static_cast<int>(modules_.size()) - 1;
}

bool StopCondition::Locate(int signal, bool add, size_t& k, uint32_t& bit, bool& invert)
{
    // The lock covers the reads of the signal's pin, module and invert flag. The results are
    // copied out, so callers work on without it.
    const auto lock = TheIoMapping.Lock();
    const InputSignal* input = TheIoMapping.GetInput(signal);
    if (!input || !input->pin.IsModulePin() || !input->pin.IsAssigned() || !input->module) return false;
    int index = FindModule(input->module);
    if (index < 0 && add) index = AddModule(input->module);
    if (index < 0) return false;
    const int shift = input->module->GetInputBit(input->pin.GetPinNumber() - input->module->GetFirstPin());
    // A pin with no input bit gives a negative shift, and shifting a 32-bit value by an amount
    // outside 0..31 is undefined.
    if (shift < 0 || shift > 31) return false;
    k = static_cast<size_t>(index);
    bit = 1u << shift;
    invert = input->invert;
    return true;
}

void StopCondition::AddInput(int signal, bool isEStop, bool runLevel)
{
    size_t k = 0;
    uint32_t bit = 0;
    bool invert = false;
    if (!Locate(signal, true, k, bit, invert)) return;
    // A bit stands in at most one of the two select masks, so adding a signal again moves it
    // between plain and emergency stop instead of counting it as both.
    if (isEStop) {
        selectMask_[k] &= ~bit;
        estopSelectMask_[k] |= bit;
    } else {
        selectMask_[k] |= bit;
        estopSelectMask_[k] &= ~bit;
    }
    // The state mask holds the raw bit value that stops. With runLevel true and no invert the mask
    // bit becomes 0, so a raw 0 matches; with invert it becomes 1 and a raw 1 matches.
    if (runLevel != invert)
        stateMask_[k] &= ~bit;
    else
        stateMask_[k] |= bit;
}

void StopCondition::RemoveInput(int signal)
{
    size_t k = 0;
    uint32_t bit = 0;
    bool invert = false;
    if (!Locate(signal, false, k, bit, invert)) return;
    selectMask_[k] &= ~bit;
    estopSelectMask_[k] &= ~bit;
    stateMask_[k] &= ~bit;
}

int StopCondition::Check(bool readSecondary)
{
    const IoModuleBase* primary = PrimaryPinModel();
    CorvaDriver* driver = TheDriver.load();
    for (size_t k = 0; k < modules_.size(); ++k) {
        IoModuleBase* module = modules_[k];
        if (readSecondary && module != primary && driver) {
            uint32_t inputs = 0;
            // When the read fails, the bits stored earlier stay and are the ones checked.
            if (driver->GetInputs(module->GetModuleId(), &inputs)) module->SetInputBits(inputs);
        }
        const uint32_t inputs = module->GetInputBits();
        // A bit is set where input and stop value agree. Inputs 0x05 against state 0x04 agree in
        // bit 2 but not in bit 0, so a select mask of 0x04 stops and one of 0x01 does not.
        // Unselected bits can agree too, hence the masking below.
        const uint32_t match = ~(inputs ^ stateMask_[k]);
        const bool estop = (match & estopSelectMask_[k]) != 0;
        if (!estop && (match & selectMask_[k]) == 0) continue;
        LogMessage(LogIoInfo, "Inputs=%04x mask=%4x state=%4x estop=%d", inputs, selectMask_[k], stateMask_[k],
                   estop ? 1 : 0);
        return estop ? EStopMatch : StopMatch;
    }
    return NoMatch;
}

void StopCondition::SetStopCondition() const
{
    IoModuleBase* primary = PrimaryPinModel();
    // Entries are never null, so this equality also proves that primary can be dereferenced.
    if (!modules_.empty() && modules_[0] == primary) {
        LogMessage(LogIoWarning, "SetStopCondition sel=%6x st=%6x esel=%6x", selectMask_[0], stateMask_[0],
                   estopSelectMask_[0]);
        if (CorvaDriver* driver = TheDriver.load())
            driver->SetStopMasks(primary->GetModuleId(), selectMask_[0], stateMask_[0], estopSelectMask_[0]);
    }
    const bool primaryOnly = modules_.empty() || (modules_.size() == 1 && modules_[0] == primary);
    if (primaryOnly)
        ActiveStopCondition.Reset();
    else
        ActiveStopCondition.Set(*this);
}

void ClearStopCondition()
{
    LogMessage(LogIoWarning, "ClearStopCondition");
    if (IoModuleBase* primary = PrimaryPinModel())
        if (CorvaDriver* driver = TheDriver.load()) driver->SetStopMasks(primary->GetModuleId(), 0, 0, 0);
    ActiveStopCondition.Reset();
}

void ActiveStopSlot::DropStale() const
{
    if (condition_ && generation_ != TheIoMapping.GetModuleListGeneration()) condition_.reset();
}

void ActiveStopSlot::Set(const StopCondition& condition)
{
    const std::lock_guard guard(lock_);
    condition_ = condition;
    // The generation is the one at activation, not the one at which the condition was built, so
    // the condition passed in must come from the current module list.
    generation_ = TheIoMapping.GetModuleListGeneration();
}

void ActiveStopSlot::Reset()
{
    const std::lock_guard guard(lock_);
    condition_.reset();
}

bool ActiveStopSlot::IsSet() const
{
    const std::lock_guard guard(lock_);
    DropStale();
    return condition_.has_value();
}

int ActiveStopSlot::Check(bool readSecondary)
{
    // The lock is held through the driver reads, so Set and Reset wait for a running check to
    // finish.
    const std::lock_guard guard(lock_);
    DropStale();
    return condition_ ? condition_->Check(readSecondary) : StopCondition::NoMatch;
}
