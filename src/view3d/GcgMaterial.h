#pragma once

// The material palette of the 3D view: 60 fixed OpenGL materials (numbers 1 to 60) with
// which everything solid or lit is drawn: the path of each tool, the tool shapes, the
// machine table, the coordinate arrows, the surface map and the logo. Dialogs show a
// material or tool colour as a swatch through GetColour; the palette also answers the tool
// table's path colours (MaterialPalette) once the main view has installed it.
//
// Built once by the view's constructor and read-only afterwards, so any thread may read
// the entries and colours. Select and Apply hand a material to OpenGL and need the view's
// GL context to be current (GUI thread).

#include "core/RgbColour.h"
#include "machine/MaterialPalette.h"

#include <array>
#include <string>
#include <vector>

struct GcgMaterialEntry {
    std::array<float, 4> ambient{};
    std::array<float, 4> diffuse{};
    std::array<float, 4> specular{};
    // 0..1; OpenGL gets it multiplied by 128.
    float shininess = 0.0f;
    std::string name;
    // The diffuse colour in 0..255 per channel (each cut to its integer part), alpha 255.
    RgbColour colour;
    // The material number, 1..60.
    int index = 0;
};

class GcgMaterial : public MaterialPalette {
public:
    static constexpr int MaterialCount = 60;

    // Builds materials 1 to 60.
    GcgMaterial();
    ~GcgMaterial() override = default;
    GcgMaterial(const GcgMaterial&) = delete;
    GcgMaterial& operator=(const GcgMaterial&) = delete;

    int GetCount() const { return static_cast<int>(entries_.size()); }
    // The swatch of the entry at index i (material i + 1); an index below 0 or not below
    // the count gives entry 0.
    RgbColour GetColour(int i) const;
    RgbColour GetMaterialColour(int index) const override { return GetColour(index); }
    int GetMaterialCount() const override { return GetCount(); }
    // The entry of material number n (1-based); a number below 1 or above the count gives
    // material 1.
    const GcgMaterialEntry& GetMaterial(int n) const;

    // Makes material number n current (the range rule of GetMaterial). GL context current.
    void Select(int n) const;
    // Hands an entry to OpenGL for front and back faces. GL context current.
    static void Apply(const GcgMaterialEntry& entry);

private:
    // Appends material n from the table, with the alphas of `alphas`.
    void AddEntry(int n, const GcgMaterialEntry& alphas);

    std::vector<GcgMaterialEntry> entries_;
};
