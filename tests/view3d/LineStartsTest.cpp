#include "view3d/LineStarts.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// What the starts must read back as: each line's start in single precision, plain.
struct PlainLineStarts {
    std::vector<std::array<float, 3>> positions;
    std::vector<bool> set;

    static std::array<float, 3> Single(const Point3D& p)
    {
        return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    }
    void Push(const Point3D& p, bool s)
    {
        positions.push_back(Single(p));
        set.push_back(s);
    }
    void FillTo(size_t line)
    {
        if (line <= positions.size() || positions.empty()) return;
        set.resize(line, false);
        positions.resize(line, positions.back());
    }
    void Set(size_t line, const Point3D& p)
    {
        positions[line] = Single(p);
        set[line] = true;
    }
};

// The number of lines whose start or mark differs (bit for bit).
size_t LineStartsDifferences(const LineStarts& coded, const PlainLineStarts& plain)
{
    if (coded.size() != plain.positions.size()) return SIZE_MAX;
    size_t wrong = 0;
    for (size_t line = 0; line < coded.size(); ++line) {
        const Point3D p = coded.Position(line);
        const std::array<float, 3> got = PlainLineStarts::Single(p);
        wrong += std::memcmp(got.data(), plain.positions[line].data(), sizeof got) != 0 ||
                 coded.IsSet(line) != plain.set[line];
    }
    return wrong;
}

} // namespace

// Starts of every kind read back exactly: small and large steps, signs that change, zero
// and minus zero, axes that stay, across full blocks and the last one still filling.
TEST(LineStarts, EveryStartReadsBackBitForBit)
{
    const Point3D table[] = {{0, 0, 0},         {0.001, 0, 0},      {-0.001, 0, 0},     {-0.0, 0.0, -0.0},
                             {123.456, -7.5, 2}, {123.457, -7.5, 2}, {1e-30, 1e30, -1e30}, {-99999, 99999, 0.5},
                             {0.1, 0.2, 0.3},    {0.1, 0.2, 0.3},    {64, 63.999, 64.001}, {-5e-39, 5e-39, 0}};
    LineStarts coded;
    PlainLineStarts plain;
    for (size_t i = 0; i < 3 * LineStarts::BlockLines + 5; ++i) {
        const Point3D& p = table[i % std::size(table)];
        coded.Push(p, i % 3 != 1);
        plain.Push(p, i % 3 != 1);
        ASSERT_EQ(LineStartsDifferences(coded, plain), 0u) << "after line " << i;
    }
    LineStarts copy = coded;
    EXPECT_EQ(LineStartsDifferences(copy, plain), 0u) << "a copy reads the same";
    coded.Clear();
    EXPECT_EQ(coded.size(), 0u);
    coded.Push({1, 2, 3}, true);
    EXPECT_EQ(coded.Position(0).y, 2.0);
}

// A build as a program with subprograms makes it: lines passed over carry the last start,
// and lines set afterwards (in coded blocks, one after the other and back and forth) read
// back as set, the others unchanged, also once the stream has been coded anew.
TEST(LineStarts, LinesSetAfterTheyWereCodedReadBackAsSet)
{
    std::mt19937 random(58);
    std::uniform_real_distribution<double> step(-3.0, 3.0);
    LineStarts coded;
    PlainLineStarts plain;
    Point3D at{10, 20, 0};
    const auto move = [&] {
        at = {at.x + step(random), at.y + step(random), random() % 4 == 0 ? at.z + step(random) : at.z};
        return at;
    };
    for (int i = 0; i < 300; ++i) {
        const Point3D p = move();
        coded.Push(p, true);
        plain.Push(p, true);
    }
    // A jump ahead (into a subprogram at the end of the file), then its lines.
    coded.FillTo(2000);
    plain.FillTo(2000);
    for (int i = 0; i < 100; ++i) {
        const Point3D p = move();
        coded.Push(p, true);
        plain.Push(p, true);
    }
    ASSERT_EQ(LineStartsDifferences(coded, plain), 0u);
    // Back in the main program: the lines passed over get their starts in order...
    for (size_t line = 300; line < 1200; line += 1 + random() % 3) {
        const Point3D p = move();
        coded.Set(line, p);
        plain.Set(line, p);
    }
    EXPECT_EQ(LineStartsDifferences(coded, plain), 0u);
    // ...and back and forth between blocks (a loop over a passed-over part).
    for (int i = 0; i < 3000; ++i) {
        const size_t line = 1200 + random() % 800;
        const Point3D p = move();
        coded.Set(line, p);
        plain.Set(line, p);
    }
    EXPECT_EQ(LineStartsDifferences(coded, plain), 0u);
    coded.FillTo(2500);
    plain.FillTo(2500);
    EXPECT_EQ(LineStartsDifferences(coded, plain), 0u);
}

// What the coding is for: a milling program's small moves take well under the twelve
// bytes a line of a plain store.
TEST(LineStarts, SmallMovesTakeFewerBytesThanPlainStarts)
{
    LineStarts coded;
    constexpr size_t lines = 100000;
    coded.Reserve(lines);
    for (size_t i = 0; i < lines; ++i) {
        const double t = static_cast<double>(i) * 0.01;
        coded.Push({100.0 + 40.0 * std::cos(t), 80.0 + 40.0 * std::sin(t), i % 50 < 25 ? -1.5 : 2.0}, true);
    }
    EXPECT_LT(static_cast<double>(coded.CodedBytes()) / lines, 8.0);
    EXPECT_EQ(coded.Position(12310).z, -1.5);
    EXPECT_EQ(coded.Position(12345).z, 2.0);
}
