#pragma once

// The material palette of the 3D tool-path view, as the machine model sees it. A tool
// record names its path colour by an index into that palette; the view owns the palette
// and installs itself here as the provider, so that the tool table can answer in colours
// without depending on the view. Until a provider is installed (headless use, start-up
// before the view exists) there is no palette: HasMaterialPalette() says so, and the
// tool table then reports no colour rather than inventing one (see
// ToolTable::GetPathColour).

#include "core/RgbColour.h"

// The toolkit's stock colours that the tool table uses.
constexpr RgbColour StockYellow{255, 255, 0};
constexpr RgbColour StockBlack{0, 0, 0};

class MaterialPalette {
public:
    virtual ~MaterialPalette() = default;
    // The colour of a palette entry; an index that is negative or not below the
    // palette's size gives the colour of entry 0.
    virtual RgbColour GetMaterialColour(int index) const = 0;
};

// Installs the palette of the main 3D view (nullptr removes it) and returns the previous
// one. The provider must stay alive until it is removed again; its owner installs and
// removes it on the GUI thread. Any thread may read it.
const MaterialPalette* InstallMaterialPalette(const MaterialPalette* palette);
// The installed palette, nullptr when there is none.
const MaterialPalette* GetMaterialPalette();
bool HasMaterialPalette();
