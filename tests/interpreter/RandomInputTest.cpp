#include "FuzzInput.h"
#include "TestReader.h"

#include "TempDir.h"
#include "core/MachineConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Pieces of the language and of what goes wrong with it, so that random texts reach deep
// into the grammar instead of failing on their first byte.
const char* const fragments[] = {
    "G1 ", "X", "=", "#", "#[", "[", "]", "(", ")", "IF ", " THEN", "#I3=1", "#O", "#N", " & ", " | ", "&",
    "|", "!", "PRINT ", "\"", "\\x4", "\\", ";", "%", "L1", "\n", "\r\n", "SQRT(", "ROUND(", "LOG(", "ASIN(",
    "^", "*", "/", "+", "-", "10", "0", ".", "1.5", "999999999999", "P", "P1", "<=", "<>", ">", "CALL ",
    "SKIP ", "(comment", " ", "\t", "\xff", "\x85", "A", "B", "Z", "E", "#31",
};

std::vector<std::string> SeedTexts()
{
    std::vector<std::string> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("interpreter/fuzz-seeds"))) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

class RandomInputTest : public testing::Test {
protected:
    void SetUp() override { TheMachineConfig.PositionTolerance = 1e-4; }
    void TearDown() override { TheMachineConfig = MachineConfig(); }

    TempDataRoot root_;
    AllAxes axes_;
    MachineState view_{"Random"};
    QuietLog quiet_;
};

// A fixed seed: a failure repeats, and the case in the trace reproduces it.
TEST_F(RandomInputTest, ArbitraryTextsOnlyEverRaiseErrors)
{
    const std::vector<std::string> seeds = SeedTexts();
    ASSERT_FALSE(seeds.empty());
    for (const std::string& seed : seeds) RunFuzzInput(seed, view_);

    std::mt19937 random(20240611);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        if (round % 2 == 0) {
            const size_t pieces = 1 + pick(40);
            for (size_t i = 0; i < pieces; ++i) {
                if (pick(8) == 0)
                    text += static_cast<char>(random() & 0xff);
                else
                    text += fragments[pick(std::size(fragments))];
            }
        } else {
            // A seed with a few bytes changed, dropped or repeated.
            text = seeds[pick(seeds.size())];
            for (size_t edits = 1 + pick(6); edits > 0 && !text.empty(); --edits) {
                const size_t at = pick(text.size());
                switch (pick(3)) {
                case 0: text[at] = static_cast<char>(random() & 0xff); break;
                case 1: text.erase(at, 1 + pick(8)); break;
                default: text.insert(at, text.substr(at, 1 + pick(16))); break;
                }
            }
        }
        RunFuzzInput(text, view_);
    }
}

} // namespace
