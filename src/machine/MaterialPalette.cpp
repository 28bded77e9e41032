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

int PathColourEntry(int colourNumber, int paletteSize)
{
    if (colourNumber < 1 || colourNumber >= paletteSize - PathColourBase) return 0;
    return PathColourBase + colourNumber;
}

int PathColourChoices(int paletteSize)
{
    return paletteSize > PathColourBase ? paletteSize - PathColourBase : 0;
}
