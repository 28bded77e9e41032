#include "machine/MaterialPalette.h"

#include <atomic>

namespace {

// The interpreter's worker thread may ask for path colours while the GUI thread installs
// or removes the view.
std::atomic<const MaterialPalette*> installedPalette{nullptr};

} // namespace

const MaterialPalette* InstallMaterialPalette(const MaterialPalette* palette)
{
    return installedPalette.exchange(palette);
}

const MaterialPalette* GetMaterialPalette()
{
    return installedPalette.load();
}

bool HasMaterialPalette()
{
    return GetMaterialPalette() != nullptr;
}
