/*
 * Tells what a module is by asking the driver, builds the pin model for a given kind, and closes
 * modules through a closer shared by the whole program. The kind queries all rest on GetModuleInfo
 * and cache nothing, so each call asks the driver again.
 */
#include "io/IoModule.h"

#include "io/Lonvek2Module.h"
#include "io/LonvekModule.h"
#include "io/PexloModule.h"
#include "io/SelmarinModule.h"
#include "io/TarvikModule.h"
#include "io/ZemtModule.h"
#include "io/ModuleIdentity.h"

#include "driver/src/CorvaDriver.h"

namespace {

std::atomic<ModuleCloser*> InstalledCloser{nullptr};

} // namespace

ModuleCloser* SetModuleCloser(ModuleCloser* closer)
{
    return InstalledCloser.exchange(closer);
}

void CloseModuleOnLink(ModuleId id)
{
    // Loaded once, so the null test and the call use the same pointer even if another closer is
    // installed meanwhile.
    if (ModuleCloser* closer = InstalledCloser.load()) closer->CloseModule(id);
}

bool IoModule::GetModuleInfo(ModuleInfoRecord& info) const
{
    CorvaDriver* driver = TheDriver.load();
    if (!driver) return false;
    ModuleId id = GetModuleId();
    // The id found by address serves this call only; the module's own id stays 0.
    if (id == 0) id = driver->SearchModule(GetMac());
    return id != 0 && driver->GetModuleInfo(id, &info, sizeof info);
}

int IoModule::GetKind() const
{
    ModuleInfoRecord info;
    return GetModuleInfo(info) ? GetModuleKind(info) : KindUnrecognised;
}

bool IoModule::IsAxisController() const
{
    return IsAxisControllerKind(GetKind());
}

bool IoModule::IsExtensionModule() const
{
    // Relies on the order of ModuleKind: a new kind numbered above 8 counts as an extension module
    // too.
    return GetKind() > KindSelmarin;
}

IoModuleBase::~IoModuleBase()
{
    // An id set to 0 beforehand skips the close.
    if (const ModuleId id = GetModuleId(); id != 0) CloseModuleOnLink(id);
}

std::unique_ptr<IoModuleBase> CreatePinModel(int kind)
{
    switch (kind) {
    case KindTarvik: return std::make_unique<TarvikModule>();
    case KindLonvek:
    case KindHamdrel: return std::make_unique<LonvekModule>();
    case KindZemt3: return std::make_unique<ZemtModule>(ZemtModule::HandwheelVariant);
    case KindZemt4: return std::make_unique<ZemtModule>(ZemtModule::HandsetVariant);
    case KindLonvek2: return std::make_unique<Lonvek2Module>();
    case KindSelmarin: return std::make_unique<SelmarinModule>();
    case KindPexlo: return std::make_unique<PexloModule>();
    default: return nullptr;
    }
}
