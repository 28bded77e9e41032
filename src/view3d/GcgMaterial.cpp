/*
 * Builds the fixed palette of the view from a table and answers lookups in it. The constructor
 * runs through the material numbers in order and AddEntry appends one entry for each, so material
 * n always sits at index n - 1. The colours come from the table, while the alphas are handed in by
 * the constructor, which makes a short range of numbers translucent. Both lookups replace a number
 * out of range by the first entry, which exists once the constructor is done.
 */
#include "view3d/GcgMaterial.h"

#include <cstdint>

namespace {

// Ambient, diffuse and specular red, green, blue and the shininess of materials 1 to 40;
// materials 41 to 60 repeat 1 to 20.
constexpr int TableRows = 40;
// The row position is the material number less one, and other code picks materials by number: row
// index 24 is material 25, the red of the X arrow. Inserting or moving a row would recolour the
// scene.
constexpr float MaterialTable[TableRows][10] = {
    {0.0215f, 0.1745f, 0.0215f, 0.07568f, 0.61424f, 0.07568f, 0.633f, 0.727811f, 0.633f, 0.6f},
    {0.135f, 0.2225f, 0.1575f, 0.54f, 0.89f, 0.63f, 0.316228f, 0.316228f, 0.316228f, 0.1f},
    {0.117f, 0.117f, 0.117f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.2f},
    {0.25f, 0.20725f, 0.20725f, 1.0f, 0.829f, 0.829f, 0.296648f, 0.296648f, 0.296648f, 0.088f},
    {0.1745f, 0.01175f, 0.01175f, 0.61424f, 0.04136f, 0.04136f, 0.727811f, 0.626959f, 0.626959f, 0.6f},
    {0.1f, 0.18725f, 0.1745f, 0.396f, 0.74151f, 0.69102f, 0.297254f, 0.30829f, 0.306678f, 0.1f},
    {0.329412f, 0.223529f, 0.027451f, 0.780392f, 0.568627f, 0.113725f, 0.992157f, 0.941176f, 0.807843f, 0.217949f},
    {0.2125f, 0.1275f, 0.054f, 0.714f, 0.4284f, 0.18144f, 0.393548f, 0.271906f, 0.166721f, 0.2f},
    {0.25f, 0.25f, 0.25f, 0.4f, 0.4f, 0.4f, 0.774597f, 0.774597f, 0.774597f, 0.6f},
    {0.19125f, 0.0735f, 0.0225f, 0.7038f, 0.27048f, 0.0828f, 0.256777f, 0.137622f, 0.086014f, 0.1f},
    {0.24725f, 0.1995f, 0.0745f, 0.75164f, 0.60648f, 0.22648f, 0.628281f, 0.555802f, 0.366065f, 0.4f},
    {0.19225f, 0.19225f, 0.19225f, 0.50754f, 0.50754f, 0.50754f, 0.508273f, 0.508273f, 0.508273f, 0.4f},
    {0.0f, 0.0f, 0.0f, 0.01f, 0.01f, 0.01f, 0.5f, 0.5f, 0.5f, 0.25f},
    {0.0f, 0.1f, 0.06f, 0.0f, 0.509804f, 0.509804f, 0.501961f, 0.501961f, 0.501961f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.1f, 0.35f, 0.1f, 0.45f, 0.55f, 0.45f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.7f, 0.6f, 0.6f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.55f, 0.55f, 0.55f, 0.7f, 0.7f, 0.7f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.6f, 0.6f, 0.5f, 0.25f},
    {0.02f, 0.02f, 0.02f, 0.01f, 0.01f, 0.01f, 0.4f, 0.4f, 0.4f, 0.078125f},
    {0.0f, 0.05f, 0.05f, 0.4f, 0.5f, 0.5f, 0.04f, 0.7f, 0.7f, 0.078125f},
    {0.0f, 0.05f, 0.0f, 0.4f, 0.5f, 0.4f, 0.04f, 0.7f, 0.04f, 0.078125f},
    {0.05f, 0.0f, 0.0f, 0.5f, 0.4f, 0.4f, 0.7f, 0.04f, 0.04f, 0.078125f},
    {0.05f, 0.05f, 0.05f, 0.5f, 0.5f, 0.5f, 0.7f, 0.7f, 0.7f, 0.078125f},
    {0.0f, 0.0f, 0.4f, 0.2f, 0.2f, 0.7f, 0.99f, 0.99f, 0.99f, 0.9f},
    {0.2f, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, 0.8f},
    {0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, 0.75f, 0.8f},
    {0.0f, 0.2f, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, 0.75f, 0.0f, 0.8f},
    {0.25f, 0.25f, 0.25f, 0.4f, 0.4f, 0.4f, 0.774597f, 0.774597f, 0.774597f, 0.6f},
    {0.2f, 0.2f, 0.3f, 0.75f, 0.75f, 0.75f, 0.4f, 0.1f, 0.1f, 0.8f},
    {0.3f, 0.2f, 0.0f, 0.75f, 0.75f, 0.0f, 0.4f, 0.1f, 0.0f, 0.8f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.7f, 0.0f, 0.45f, 0.55f, 0.45f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.8f, 0.5f, 0.5f, 0.55f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.65f, 0.0f, 0.55f, 0.5f, 0.5f, 0.5f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.35f, 0.35f, 0.0f, 0.5f, 0.5f, 0.5f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.3f, 0.3f, 0.3f, 0.5f, 0.5f, 0.5f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.35f, 0.8f, 0.2f, 0.5f, 0.5f, 0.5f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.4f, 0.4f, 0.9f, 0.5f, 0.5f, 0.5f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.9f, 0.3f, 0.2f, 0.5f, 0.5f, 0.5f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.9f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f},
};

// Materials 41 and up repeat the table from its start.
constexpr int RepeatFrom = 41;
// The translucent materials (of the surface map) and their diffuse alphas.
constexpr int FirstTranslucent = 28;
// One alpha for each number from FirstTranslucent to LastTranslucent; the constructor indexes it
// with n - FirstTranslucent, so range and array must change together.
constexpr float TranslucentAlpha[] = {0.5f, 0.25f, 0.33f};
constexpr int LastTranslucent = FirstTranslucent + 2;

// Cuts the fraction off: 0.75 gives 191.25 and so 191. Values must lie in 0 to 1, as those in the
// table do, or the result does not fit a byte.
std::uint8_t Channel(float value) { return static_cast<std::uint8_t>(static_cast<int>(value * 255.0f)); }

} // namespace

GcgMaterial::GcgMaterial()
{
    GcgMaterialEntry alphas;
    alphas.ambient[3] = alphas.diffuse[3] = alphas.specular[3] = 1.0f;
    entries_.reserve(MaterialCount);
    for (int n = 1; n <= MaterialCount; ++n) {
        // Set anew for each number, so a translucent alpha does not carry over to the next
        // material. Material 29 takes element 1, which is 0.25; material 31 is back at 1.
        alphas.diffuse[3] =
            n >= FirstTranslucent && n <= LastTranslucent ? TranslucentAlpha[n - FirstTranslucent] : 1.0f;
        AddEntry(n, alphas);
    }
}

void GcgMaterial::AddEntry(int n, const GcgMaterialEntry& alphas)
{
    // Material 40 reads row 39, 41 starts again at row 0 and 60 reads row 19. The remainder keeps
    // the row inside the table for higher numbers too.
    const int row = (n >= RepeatFrom ? n - RepeatFrom : n - 1) % TableRows;
    const float* values = MaterialTable[row];
    GcgMaterialEntry entry = alphas;
    entry.index = n;
    for (size_t k = 0; k < 3; ++k) {
        entry.ambient[k] = values[k];
        entry.diffuse[k] = values[3 + k];
        entry.specular[k] = values[6 + k];
    }
    entry.shininess = values[9];
    entry.colour = RgbColour{Channel(entry.diffuse[0]), Channel(entry.diffuse[1]), Channel(entry.diffuse[2]), 255};
    entries_.push_back(entry);
}

RgbColour GcgMaterial::GetColour(int i) const
{
    // This index counts from 0 while GetMaterial counts from 1: GetColour(24) and GetMaterial(25)
    // reach the same entry.
    if (i < 0 || i >= GetCount()) i = 0;
    return entries_[static_cast<size_t>(i)].colour;
}

const GcgMaterialEntry& GcgMaterial::GetMaterial(int n) const
{
    if (n < 1 || n > GetCount()) n = 1;
    return entries_[static_cast<size_t>(n - 1)];
}
