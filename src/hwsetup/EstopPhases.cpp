#include "hwsetup/EstopPhases.h"

#include "core/GeneralConfig.h"
#include "driver/src/CorvaDriver.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"

bool EstopPhases::Read(bool bitSet)
{
    // The circuit is open (bit 0) while the button is pressed.
    const bool pressed = !bitSet;
    matchCount_ = pressed == wantPressed_ ? matchCount_ + 1 : 0;
    return matchCount_ >= PassingReads;
}

bool EstopPhases::Tick(CorvaDriver& driver, IoMapping& mapping)
{
    // Without a primary module nothing is read: only Cancel or the override ends the phase.
    auto* module = dynamic_cast<IoModuleBase*>(mapping.GetPrimaryModule());
    if (!module) return false;
    const ModuleId id = module->GetModuleId();
    if (id == 0) return false;
    driver.Flush(id, true);
    uint32_t inputs = 0;
    if (!driver.GetInputs(id, &inputs)) return false;
    const int pin = module->GetKind() == LonvekTwoKind ? LonvekTwoEstopPin : EstopPin;
    const int bit = module->GetInputBit(pin);
    if (bit < 0) return false;
    return Read(((inputs >> bit) & 1U) != 0);
}

std::string EstopPhases::OverrideWord()
{
    const std::string word = TheGeneralConfig.EstopOverride.Get();
    return word.empty() ? DefaultOverrideWord : word;
}

bool EstopPhases::AcceptsOverride(const std::string& typed, bool boxTicked)
{
    return boxTicked && typed == OverrideWord();
}
