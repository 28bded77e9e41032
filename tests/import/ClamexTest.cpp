#include "import/PostProcessor.h"

#include "GoldenFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The connector blocks of the golden cases, as a program starts them (line numbers on).
std::string ClamexBlock(const std::vector<std::pair<PPVertex, PPVertex>>& elements, bool absolute = false,
                        double offsetX = 0, double offsetZ = 0)
{
    PostProcessor pp;
    pp.TopZ = 19;
    pp.AbsoluteArcCentre = absolute;
    pp.OffsetX = offsetX;
    pp.OffsetZ = offsetZ;
    pp.ResetWriterState();
    std::string text;
    for (const auto& [start, end] : elements) {
        PPElement e;
        e.Start = start;
        e.End = end;
        pp.WriteClamex(e, text, 23);
    }
    return text;
}

// Each golden file holds the block of its case.
const struct ClamexCase {
    const char* file;
    std::vector<std::pair<PPVertex, PPVertex>> elements;
    // The first connector's rapid to its midpoint and its rotation: G68 turns about the
    // point just reached, so its X and Y words are left out as unchanged.
    const char* rotation;
} ClamexCases[] = {
    {"along-x.nc", {{PPVertex(0, 0, 0), PPVertex(100, 0, 0)}}, "N20 G0 X50.0000 Y0.0000\nN30 G68 R180.0000\n"},
    {"against-x.nc", {{PPVertex(100, 0, 0), PPVertex(0, 0, 0)}}, "N20 G0 X50.0000 Y0.0000\nN30 G68 R0.0000\n"},
    {"along-y.nc", {{PPVertex(0, 0, 0), PPVertex(0, 50, 0)}}, "N20 G0 X0.0000 Y25.0000\nN30 G68 R270.0000\n"},
    {"zero-length.nc", {{PPVertex(30, 40, 0), PPVertex(30, 40, 0)}}, "N20 G0 X30.0000 Y40.0000\nN30 G68 R0.0000\n"},
    {"two-in-a-row.nc",
     {{PPVertex(0, 0, 0), PPVertex(100, 0, 0)}, {PPVertex(200, 100, 0), PPVertex(200 + 30, 100 + 40, 0)}},
     "N20 G0 X50.0000 Y0.0000\nN30 G68 R180.0000\n"},
};

TEST(ClamexTest, GoldenBlocksOfTheConnectorCases)
{
    for (const ClamexCase& c : ClamexCases) {
        const std::string block = ClamexBlock(c.elements);
        ExpectGolden(std::string("clamex/") + c.file, block);
        EXPECT_NE(block.find(c.rotation), std::string::npos) << c.file << "\n" << block;
        // Every connector begins anew and ends with the rotation off.
        std::size_t starts = 0;
        for (auto at = block.find("(Mittelpunkt)"); at != std::string::npos; at = block.find("(Mittelpunkt)", at + 1))
            ++starts;
        EXPECT_EQ(starts, c.elements.size()) << c.file;
        EXPECT_EQ(block.substr(block.size() - 4), "G69\n") << c.file;
    }
}

TEST(ClamexTest, GrooveRunsInTheXZPlaneAroundTheMidpoint)
{
    const std::string block = ClamexBlock({{PPVertex(0, 0, 0), PPVertex(100, 0, 0)}});
    // H = TopZ 19 - depth 23 + 14 = 10; the deepest point, line 9 of the profile, lies at
    // X 50 + 11.114 and Z 10 - 12.866 before the rotation places it.
    EXPECT_NE(block.find(" X61.1140 Z-2.8660 I-24.2580 K48.4100\n"), std::string::npos) << block;
    EXPECT_NE(block.find(" G0 Z55.0000\n"), std::string::npos) << "rapid to TopZ + 36" << block;
    EXPECT_NE(block.find("(Mittelpunkt)\n"), std::string::npos);
    const auto g18 = block.find(" G18\n");
    const auto g3 = block.find(" G3 ");
    const auto g17 = block.find(" G17\n");
    const auto g1 = block.find(" G1 X-2.5000 Z46.0000\n");
    const auto g69 = block.find("G69\n");
    ASSERT_NE(g18, std::string::npos);
    ASSERT_NE(g17, std::string::npos);
    ASSERT_NE(g1, std::string::npos) << block;
    EXPECT_LT(g18, g3);
    EXPECT_LT(g3, g17);
    EXPECT_LT(g17, g1);
    EXPECT_LT(g1, g69);
}

// The arc centres of a block in program coordinates (X, Z), read back from its words:
// relative I and K from each arc's start, or absolute as they stand.
std::vector<std::pair<double, double>> ArcCentres(const std::string& block, bool absolute)
{
    std::vector<std::pair<double, double>> centres;
    std::istringstream lines(block);
    std::string line;
    std::map<char, double> pos{{'X', 0}, {'Z', 0}};
    bool inArcs = false;
    while (std::getline(lines, line)) {
        std::map<char, double> words;
        std::istringstream w(line);
        std::string word;
        while (w >> word) {
            if (word[0] == 'G' && word == "G3") inArcs = true;
            if (word[0] == 'G' && (word == "G1" || word == "G17")) inArcs = false;
            if (word.size() > 1 && (word[0] == 'X' || word[0] == 'Z' || word[0] == 'I' || word[0] == 'K'))
                words[word[0]] = std::stod(word.substr(1));
        }
        if (inArcs && words.count('I') && words.count('K')) {
            if (absolute)
                centres.emplace_back(words['I'], words['K']);
            else
                centres.emplace_back(pos['X'] + words['I'], pos['Z'] + words['K']);
        }
        for (char axis : {'X', 'Z'})
            if (words.count(axis)) pos[axis] = words[axis];
    }
    return centres;
}

TEST(ClamexTest, AbsoluteCentreModeCutsTheSameGroove)
{
    const std::vector<std::pair<PPVertex, PPVertex>> element{{PPVertex(0, 0, 0), PPVertex(100, 0, 0)}};
    const std::string relative = ClamexBlock(element, false, 5, 1);
    const std::string absolute = ClamexBlock(element, true, 5, 1);
    const auto a = ArcCentres(relative, false);
    const auto b = ArcCentres(absolute, true);
    ASSERT_EQ(a.size(), 15u);
    ASSERT_EQ(b.size(), 15u);
    for (std::size_t n = 0; n < a.size(); ++n) {
        EXPECT_NEAR(a[n].first, b[n].first, 2e-4) << "arc " << n;
        EXPECT_NEAR(a[n].second, b[n].second, 2e-4) << "arc " << n;
    }
    // The first arc starts at X 50 + 52.46 + 5 and Z 10 + 34.061 + 1 (with the offsets).
    EXPECT_NEAR(b[0].first, 50 + 52.46 - 47.721 + 5, 1e-9);
    EXPECT_NEAR(b[0].second, 10 + 34.061 + 1.95 + 1, 1e-9);
}

} // namespace
