// The emergency-stop test's phases: four reads in a row of the asked state pass a phase,
// the count carries into the release phase, the override word passes only exactly and
// with the box ticked, and a tick reads the primary module's e-stop pin through the
// driver (nothing without a primary module).

#include "hwsetup/EstopPhases.h"

#include "core/GeneralConfig.h"
#include "driver/src/CorvaDriver.h"
#include "io/IoMapping.h"

#include "EmulatedModules.h"
#include "ModuleOnWire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One phase fed with input bits (1 released, 0 pressed): the read that passes it, 0 when
// none does.
struct PhaseCase {
    const char* name;
    int startCount;          // reads of the asked state before (from the press phase)
    bool wantPressed;
    std::vector<int> bits;
    int passesAt;
};

class PhaseTest : public testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseTest, PassesAfterFourMatchingReads)
{
    const PhaseCase& c = GetParam();
    EstopPhases phases;
    phases.Begin(true);
    for (int i = 0; i < c.startCount; ++i) phases.Read(false);
    phases.Begin(c.wantPressed);
    int passed = 0;
    for (size_t i = 0; i < c.bits.size() && passed == 0; ++i)
        if (phases.Read(c.bits[i] != 0)) passed = static_cast<int>(i) + 1;
    EXPECT_EQ(passed, c.passesAt);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, PhaseTest,
    testing::Values(PhaseCase{"FourPressedReadsPass", 0, true, {0, 0, 0, 0}, 4},
                    PhaseCase{"ThreePressedReadsDoNot", 0, true, {0, 0, 0}, 0},
                    PhaseCase{"SteadyReleasedNeverPassesPress", 0, true, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
                    PhaseCase{"PressedAndReleasedWithinThreeReadsRestarts", 0, true, {0, 0, 1, 0, 0, 0, 1}, 0},
                    PhaseCase{"RestartedCountPassesAfterFourMore", 0, true, {0, 0, 0, 1, 0, 0, 0, 0}, 8},
                    PhaseCase{"ReleasedAfterPressPassesOnFirstRead", 4, false, {1}, 1},
                    PhaseCase{"StillPressedAfterPressNeedsFourReleased", 4, false, {0, 1, 1, 1, 1}, 5}),
    [](const testing::TestParamInfo<PhaseCase>& info) { return std::string(info.param.name); });

class OverrideTest : public testing::Test {
protected:
    void TearDown() override { TheGeneralConfig.EstopOverride = std::string(); }
};

TEST_F(OverrideTest, OnlyTheExactWordWithTheBoxTicked)
{
    struct Case {
        const char* typed;
        bool ticked;
        bool passes;
    };
    for (const Case& c : {Case{"Kelpie", true, true}, Case{"Kelpie", false, false}, Case{"kelpie", true, false},
                          Case{"KELPIE", true, false}, Case{"Kelpie ", true, false}, Case{"", true, false}})
        EXPECT_EQ(EstopPhases::AcceptsOverride(c.typed, c.ticked), c.passes) << '"' << c.typed << '"' << c.ticked;
    // The setting replaces the word of old.
    TheGeneralConfig.EstopOverride = std::string("Dingo-42");
    EXPECT_TRUE(EstopPhases::AcceptsOverride("Dingo-42", true));
    EXPECT_FALSE(EstopPhases::AcceptsOverride("Kelpie", true));
}

// Ticks against an emulated primary module on an in-memory wire.
class EstopTickTest : public EmulatedModulesTest {
protected:
    void Open(EmulatedKind kind)
    {
        EmulatorConfig config;
        config.kind = kind;
        config.mac = ModuleMacA;
        module_ = std::make_unique<ModuleOnWire>(computer_.Wire0(), config);
        List(TheIoMapping, {ModuleMacA});
        int kindOpened = 0;
        for (int attempt = 0; attempt < 5 && kindOpened < 2; ++attempt) kindOpened = TheIoMapping.CheckModulesOpen();
        ASSERT_GE(kindOpened, 2);
    }
    // Ticks until the phase passes; the number of ticks, 0 when `limit` ticks did not.
    int TicksToPass(EstopPhases& phases, int limit)
    {
        for (int tick = 1; tick <= limit; ++tick)
            if (phases.Tick(computer_.Driver(), TheIoMapping)) return tick;
        return 0;
    }
    std::unique_ptr<ModuleOnWire> module_;
};

TEST_F(EstopTickTest, ReadsTheEstopPinOfTheLonvek2)
{
    Open(EmulatedKind::Lonvek2);
    // Pin 20 of the Lonvek2 is input bit 1.
    module_->Emulator().SetInput(1, false);
    EstopPhases phases;
    phases.Begin(true);
    EXPECT_EQ(TicksToPass(phases, 10), 4);
    module_->Emulator().SetInput(1, true);
    phases.Begin(false);
    EXPECT_EQ(TicksToPass(phases, 10), 1);
}

TEST_F(EstopTickTest, ReadsPin11OfOtherAxisControllers)
{
    Open(EmulatedKind::Lonvek);
    module_->Emulator().SetInput(1, true);
    EstopPhases phases;
    phases.Begin(true);
    EXPECT_EQ(TicksToPass(phases, 6), 0);
    module_->Emulator().SetInput(1, false);
    EXPECT_EQ(TicksToPass(phases, 10), 4);
}

TEST_F(EstopTickTest, WithoutAPrimaryModuleNothingIsCounted)
{
    EstopPhases phases;
    phases.Begin(false);
    EXPECT_EQ(TicksToPass(phases, 6), 0);
    EXPECT_EQ(phases.MatchCount(), 0);
}

} // namespace
