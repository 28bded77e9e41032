#pragma once

// The material palette of the 3D tool-path view, as the machine model sees it. A tool
// record names its path colour by a colour number, which stands for one entry of that
// palette (PathColourEntry); the view owns the palette and installs itself here as the
// provider, so that the tool table can answer in colours without depending on the view. Until a provider is installed (headless use, start-up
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
    // The number of entries.
    virtual int GetMaterialCount() const = 0;
};

// The one rule from a tool's colour number to the palette entry its path is drawn with,
// which the 3D view, the tool table, the tool editor and the colour picker all follow:
// number n from 1 up stands for entry PathColourBase + n while that entry lies inside the
// palette; 0, a negative number and a number beyond the palette stand for entry 0. With
// the view's 60 entries the numbers 1 to 29 give entries 31 to 59.
inline constexpr int PathColourBase = 30;
int PathColourEntry(int colourNumber, int paletteSize);
// How many colour numbers (0 up) stand for entries of their own: the palette's entries
// from PathColourBase on, none for a palette of PathColourBase entries or fewer.
int PathColourChoices(int paletteSize);

// Installs the palette of the main 3D view (nullptr removes it) and returns the previous
// one. The provider must stay alive until it is removed again; its owner installs and
// removes it on the GUI thread. Any thread may read it.
const MaterialPalette* InstallMaterialPalette(const MaterialPalette* palette);
// The installed palette, nullptr when there is none.
const MaterialPalette* GetMaterialPalette();
bool HasMaterialPalette();
