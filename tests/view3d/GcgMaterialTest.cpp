// The material palette's table and range rules.
#include "view3d/GcgMaterial.h"

#include <gtest/gtest.h>

// Checks the palette of a default-built GcgMaterial: sample rows, the alpha of every entry, and
// what comes back for numbers outside the table. Materials are numbered from 1 while the colour
// getters count from 0, so the same entry is reached by two different arguments. Entries 41 to 60
// repeat 1 to 20 under their own index.
TEST(GcgMaterial, SixtyMaterialsWithTheTableValues)
{
    const GcgMaterial p;
    ASSERT_EQ(p.GetCount(), 60);
    const GcgMaterialEntry& jade = p.GetMaterial(2);
    EXPECT_EQ(jade.index, 2);
    // The step from float to byte truncates: 0.54 * 255 is 137.7 and gives 137, where rounding
    // would give 138.
    EXPECT_EQ(jade.colour, (RgbColour{137, 226, 160, 255})) << "0.54, 0.89 and 0.63 of 255, cut";
    EXPECT_FLOAT_EQ(jade.ambient[0], 0.135f);
    EXPECT_FLOAT_EQ(jade.specular[2], 0.316228f);
    EXPECT_FLOAT_EQ(jade.shininess, 0.1f);
    EXPECT_TRUE(jade.name.empty());
    const GcgMaterialEntry& last = p.GetMaterial(40);
    EXPECT_FLOAT_EQ(last.diffuse[0], 0.9f);
    EXPECT_FLOAT_EQ(last.shininess, 0.25f);
    for (int n = 41; n <= 60; ++n) {
        const GcgMaterialEntry& repeat = p.GetMaterial(n);
        const GcgMaterialEntry& first = p.GetMaterial(n - 40);
        EXPECT_EQ(repeat.index, n);
        EXPECT_EQ(repeat.ambient, first.ambient) << n;
        EXPECT_EQ(repeat.diffuse, first.diffuse) << n;
        EXPECT_EQ(repeat.specular, first.specular) << n;
        EXPECT_EQ(repeat.shininess, first.shininess) << n;
    }
    EXPECT_EQ(p.GetMaterial(28).ambient, p.GetMaterial(9).ambient) << "28 is 9, translucent";
    EXPECT_EQ(p.GetMaterial(28).diffuse, (std::array<float, 4>{0.4f, 0.4f, 0.4f, 0.5f}));
}

TEST(GcgMaterial, OnlyTheSurfaceMaterialsAreTranslucent)
{
    const GcgMaterial p;
    for (int n = 1; n <= 60; ++n) {
        const GcgMaterialEntry& m = p.GetMaterial(n);
        const float expected = n == 28 ? 0.5f : n == 29 ? 0.25f : n == 30 ? 0.33f : 1.0f;
        EXPECT_EQ(m.diffuse[3], expected) << n;
        EXPECT_EQ(m.ambient[3], 1.0f) << n;
        EXPECT_EQ(m.specular[3], 1.0f) << n;
    }
}

TEST(GcgMaterial, NumbersAndIndicesOutOfRangeGiveTheFirst)
{
    const GcgMaterial p;
    for (int n : {0, 61, -5}) EXPECT_EQ(p.GetMaterial(n).index, 1) << n;
    // Index 60 is one past the end, since 0 to 59 cover materials 1 to 60.
    EXPECT_EQ(p.GetColour(60), p.GetColour(0));
    EXPECT_EQ(p.GetColour(-1), p.GetColour(0));
    EXPECT_EQ(p.GetColour(59), p.GetMaterial(60).colour);
    EXPECT_EQ(p.GetColour(59), p.GetMaterial(20).colour);
    // Index 1 is material 2 here, so this getter counts from 0 like GetColour.
    EXPECT_EQ(p.GetMaterialColour(1), (RgbColour{137, 226, 160, 255})) << "the tool table's palette interface";
}
