// Feed hold on the real machine, end to end against an emulated Tarvik: a program as CAM
// posts write it, an F word on every line of a circle of short lines, held by the feed
// override 0 in the middle of its run. What is checked is the module: the position it
// reports never jumps, it stands while held, the run goes on after the hold and ends at
// the program's end without an error.

#include "RealMachineLinkFixture.h"

#include <cmath>
#include <iomanip>
#include <numbers>
#include <sstream>

namespace {

constexpr double Radius = 20.0;
constexpr double Feed = 400.0; // mm/min

// The circle about (Radius, 0) from X0 Y0, in `lines` lines, each with its F word.
std::string CircleWithFeedWords(int lines)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(3) << "%\nG17 G21 G90\nG1 X0 Y0 F400.000\n";
    for (int i = 1; i <= lines; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / lines;
        text << "G1 X" << Radius - Radius * std::cos(angle) << " Y" << Radius * std::sin(angle) << " F400.000\n";
    }
    text << "G1 X0 Y0 F400.000\nM30\n";
    return text.str();
}

} // namespace

class RealMachineFeedHoldTest : public RealMachineLinkTest {
protected:
    struct Sample {
        double x = 0.0;
        double y = 0.0;
        std::int64_t cycles = 0; // the module's clock: 5 ms a cycle
    };
    // The module's X and Y, in units, and its clock.
    Sample ModuleXY()
    {
        const ModuleEmulator::Snapshot s = Emulator().GetSnapshot();
        return {s.counters[0] / CountsPerUnit, s.counters[1] / CountsPerUnit, s.cycles};
    }
    // Samples the module's position until `done`; fails at a step longer than the feed
    // allows in the module's time between two samples.
    template <typename Done>
    bool FollowWithoutJump(Done done, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        Sample last = ModuleXY();
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const Sample now = ModuleXY();
            const double seconds = static_cast<double>(now.cycles - last.cycles) * LinkCycleSeconds;
            const double allowed = Feed / 60.0 * seconds * 1.2 + 0.01;
            const double step = std::hypot(now.x - last.x, now.y - last.y);
            EXPECT_LE(step, allowed) << "the module jumped from (" << last.x << ", " << last.y << ") to (" << now.x
                                     << ", " << now.y << ") in " << now.cycles - last.cycles << " cycles";
            if (step > allowed) return false;
            last = now;
        }
        return true;
    }
};

TEST_F(RealMachineFeedHoldTest, TheHoldHoldsAProgramWithFeedWordsAndTheRunGoesOnToItsEnd)
{
    ASSERT_TRUE(machine->InitInOut());
    machine->RunText(CircleWithFeedWords(1000));
    // A quarter of the circle run: the module stands past (Radius, Radius).
    ASSERT_TRUE(FollowWithoutJump([&] { return ModuleXY().y > Radius * 0.9 || !machine->IsBusy(); }));
    ASSERT_TRUE(machine->IsBusy()) << "error " << runner.lastError.load();

    machine->SetFeedOverride(0.0);
    // It comes to a stand within its deceleration, and stays there.
    Sample held = ModuleXY();
    bool stands = false;
    ASSERT_TRUE(FollowWithoutJump([&] {
        const Sample now = ModuleXY();
        stands = now.x == held.x && now.y == held.y && now.cycles > held.cycles &&
                 !(Emulator().GetSnapshot().flags & ModuleFlagRunning);
        held = now;
        return stands || !machine->IsBusy();
    }));
    ASSERT_TRUE(stands);
    const ModuleEmulator::Snapshot standing = Emulator().GetSnapshot();
    ASSERT_TRUE(FollowWithoutJump(
        [&, until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000)] {
            return std::chrono::steady_clock::now() > until;
        }));
    const ModuleEmulator::Snapshot later = Emulator().GetSnapshot();
    EXPECT_EQ(later.counters[0], standing.counters[0]) << "the hold holds";
    EXPECT_EQ(later.counters[1], standing.counters[1]);
    EXPECT_TRUE(machine->IsBusy()) << "the run is held, not ended; error " << runner.lastError.load();
    EXPECT_NEAR(std::hypot(held.x - Radius, held.y), Radius, 0.05) << "it stands on the circle";
    EXPECT_GT(held.x, Radius * 0.5) << "short of the program's end";

    // Resumed: it goes on from where it stands to the program's end.
    machine->SetFeedOverride(100.0);
    ASSERT_TRUE(FollowWithoutJump([&] { return !machine->IsBusy(); }));
    EXPECT_EQ(runner.lastError.load(), 0);
    EXPECT_FALSE(machine->GetFlags() & BackEnd::stateError);
    EXPECT_TRUE(machine->GetFlags() & BackEnd::stateComplete);
    const ModuleEmulator::Snapshot end = Emulator().GetSnapshot();
    EXPECT_EQ(end.counters[0], 0);
    EXPECT_EQ(end.counters[1], 0);
}
