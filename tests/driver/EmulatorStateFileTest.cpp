// The emulator program's state file: what it says of the module, and that it keeps its
// size however long the module runs and however many configuration pairs come in.

#include "driver/emulator/EmulatorStateFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

DecodedCommand Pair(int reg, int value)
{
    DecodedCommand record;
    record.code = LinkCmd::ConfigPair;
    record.output = static_cast<uint8_t>(reg);
    record.state = static_cast<uint8_t>(value);
    return record;
}

TEST(EmulatorStateFile, KeepsTheLastValueOfEachRegisterAndItsSize)
{
    TempDir dir;
    EmulatorStateFile state((dir.Path() / "state.txt").string());
    ModuleEmulator::Snapshot snapshot;
    snapshot.outputs = 0x1020;
    for (int i = 0; i < 6; ++i) snapshot.counters[i] = i * 100 - 50;
    snapshot.displaySelector = 7;
    snapshot.displayText = std::string("\xFF\x02" "A", 3);
    snapshot.firmwareAccepted = true;
    snapshot.firmwareCrc = 0x1234ABCD;

    state.Note(Pair(45, 3));
    DecodedCommand velocity;
    velocity.code = LinkCmd::Velocity;
    state.Note(velocity);
    state.Note(Pair(12, 1));
    state.Note(Pair(45, 4)); // set again: its line shows the new value, in its old place
    ASSERT_TRUE(state.Write(snapshot));
    EXPECT_EQ(dir.Read("state.txt"), "pair 45 4\npair 12 1\noutputs 0x001020\ncounters -50 50 150 250 350 450\n"
                                     "display 7 FF 02 41\nfirmware 1 0x1234ABCD\nnops 0\n");

    // A module set up again and again (every register, 10,000 pairs, twice over): the file
    // holds one line per register.
    const auto size = [&] { return std::filesystem::file_size(dir.Path() / "state.txt"); };
    for (int n = 0; n < 10'000; ++n) state.Note(Pair(n % 256, n % 7));
    ASSERT_TRUE(state.Write(snapshot));
    const auto once = size();
    for (int n = 0; n < 10'000; ++n) state.Note(Pair(n % 256, n % 5));
    ASSERT_TRUE(state.Write(snapshot));
    EXPECT_LE(size(), once);
    std::istringstream lines(dir.Read("state.txt"));
    int pairLines = 0;
    for (std::string line; std::getline(lines, line);) pairLines += line.rfind("pair ", 0) == 0;
    EXPECT_EQ(pairLines, 256);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "state.txt.new"));
}

} // namespace
