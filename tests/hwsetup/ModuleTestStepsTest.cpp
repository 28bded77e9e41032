// The module tests' polls as tables of runs: the handwheel's button logic (edges, the
// order among buttons pressed together, held buttons at the opening, failed reads, the
// axis cycle), its dial and display line; the handset's dials and LED groups; the I/O
// extension's output word and the places of its lamps.
#include "hwsetup/ModuleTestSteps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// These tables drive three module tests without hardware: a run of polls goes through one
// HandwheelTestStep, single calls go to HandsetTestStep, and ticks go to one IoExtensionTestStep.
// The handwheel step remembers held buttons, state and axis LED from poll to poll, so its rows
// depend on the rows before them. The handset functions work from the passed inputs and counters
// alone. Failed stands for a read that delivered nothing, and an empty optional in a result means
// that the display element keeps what it shows.
constexpr std::nullopt_t Failed = std::nullopt;
// Valid for 0 to 31, as a larger shift of a 32-bit value is undefined. Bit(Park) is 1 << 8 =
// 0x100.
constexpr uint32_t Bit(int b) { return 1u << b; }

// Input bits of the handwheel module's buttons.
constexpr int Start = 0, Axis = 1, Speed = 2, Spindle = 4, Enable = 5, Panic = 6, Zero = 7, Park = 8, Coolant = 9,
              Macro2 = 11;

// One poll: what the module delivered, and the state and output word expected after it. Both
// expectations carry over from earlier polls when nothing new is pressed.
struct WheelPoll {
    std::optional<uint32_t> inputs;
    int state;
    int32_t output;
};
// The polls go to one step object in this order, so inserting or removing a row changes what the
// later rows must expect.
struct WheelRun {
    std::string name;
    std::vector<WheelPoll> polls;
};

TEST(HandwheelTestStep, ButtonRunsSetStateAndOutputWord)
{
    // In these rows the state is the button's input bit plus one: Park is bit 8 and gives 9. The
    // output bit follows no such rule: Park lights bit 10 (0x0400), Spindle on input 4 lights bit
    // 9 (0x200), and Zero clears the word. An axis press steps the LED on only while the state is
    // already 2; coming back from Start it shows the remembered LED (4) again instead of 8.
    const WheelRun runs[] = {
        {"held at the opening counts only after a release",
         {{Bit(Park), 0, 0}, {Bit(Park), 0, 0}, {0, 0, 0}, {Bit(Park), 9, 0x0400}}},
        {"of two new presses only the first in table order acts (coolant before start)",
         {{0, 0, 0}, {Bit(Start) | Bit(Coolant), 10, 0x0800}, {Bit(Start) | Bit(Coolant), 10, 0x0800}}},
        {"the dropped one counts when pressed again",
         {{0, 0, 0}, {Bit(Start) | Bit(Coolant), 10, 0x0800}, {Bit(Coolant), 10, 0x0800}, {Bit(Coolant) | Bit(Start), 1, 1}}},
        {"a failed read makes held buttons new",
         {{0, 0, 0}, {Bit(Speed), 3, 0x80}, {Bit(Speed) | Bit(Start), 1, 1}, {Failed, 1, 1},
          {Bit(Speed) | Bit(Start), 3, 0x80}}},
        {"releasing changes nothing", {{0, 0, 0}, {Bit(Spindle), 5, 0x200}, {0, 5, 0x200}}},
        {"zero switches all off", {{0, 0, 0}, {Bit(Macro2), 12, 0x2000}, {0, 12, 0x2000}, {Bit(Zero), 8, 0}}},
        {"enable and panic change neither state nor word",
         {{0, 0, 0}, {Bit(Park), 9, 0x400}, {Bit(Enable) | Bit(Panic), 9, 0x400}}},
        {"axis presses step over the six LEDs and wrap",
         {{0, 0, 0},
          {Bit(Axis), 2, 1 << 1}, {0, 2, 1 << 1}, {Bit(Axis), 2, 1 << 2}, {0, 2, 1 << 2}, {Bit(Axis), 2, 1 << 3},
          {0, 2, 1 << 3}, {Bit(Axis), 2, 1 << 4}, {0, 2, 1 << 4}, {Bit(Axis), 2, 1 << 5}, {0, 2, 1 << 5},
          {Bit(Axis), 2, 1 << 6}, {0, 2, 1 << 6}, {Bit(Axis), 2, 1 << 1}}},
        {"another button between axis presses keeps the axis LED",
         {{0, 0, 0}, {Bit(Axis), 2, 2}, {0, 2, 2}, {Bit(Axis), 2, 4}, {Bit(Start), 1, 1}, {0, 1, 1}, {Bit(Axis), 2, 4}}},
    };
    // A new step for each run keeps held buttons and the axis LED of one run out of the next.
    for (const WheelRun& run : runs) {
        SCOPED_TRACE(run.name);
        HandwheelTestStep step;
        // Must come before the first poll. A button already down at that poll is taken as held and
        // not as a press, whereas after a failed read the same situation counts as a new press.
        step.BeginRun();
        for (size_t i = 0; i < run.polls.size(); ++i) {
            const WheelPoll& p = run.polls[i];
            const HandwheelTestStep::Result r = step.Poll(p.inputs, 0);
            EXPECT_EQ(step.State(), p.state) << "poll " << i;
            EXPECT_EQ(r.outputWord, p.output) << "poll " << i;
            // Compares optional with optional: the lamps repeat the raw inputs, including Enable
            // and Panic, which leave the state alone, and are empty after a failed read.
            EXPECT_EQ(r.lamps, p.inputs) << "poll " << i;
        }
    }
}

TEST(HandwheelTestStep, RedLampGreysOutWithPanicAndStaysOnFailedReads)
{
    HandwheelTestStep step;
    EXPECT_EQ(step.Poll(Bit(Enable), 0).redLampEnabled, true);
    // An empty optional does not equal false, so this also proves that a value was delivered.
    EXPECT_EQ(step.Poll(Bit(Enable) | Bit(Panic), 0).redLampEnabled, false);
    EXPECT_EQ(step.Poll(Failed, 0).redLampEnabled, std::nullopt);
    EXPECT_EQ(step.Poll(0, 0).redLampEnabled, true);
}

// The dial is the counter's remainder by 400 with the sign kept: 1234 - 3 * 400 = 34, and -401
// gives -1. The text shows the whole counter, padded with zeros to three characters including the
// sign, so -5 becomes -05.
TEST(HandwheelTestStep, DialAndDisplayLineFromTheCounter)
{
    struct Case {
        const char* name;
        std::optional<int32_t> position;
        std::optional<int> gauge;
        const char* line; // after the three header bytes
    } cases[] = {
        {"zero", 0, 0, "state = 00      pos = 000       "},
        {"399 at the end of a turn", 399, 399, "state = 00      pos = 399       "},
        {"400 is a full turn", 400, 0, "state = 00      pos = 400       "},
        {"1234 three turns on", 1234, 34, "state = 00      pos = 1234       "},
        {"-5 keeps its sign (C truncation)", -5, -5, "state = 00      pos = -05       "},
        {"-401", -401, -1, "state = 00      pos = -401       "},
        {"a failed read keeps the dial and shows 0", Failed, std::nullopt, "state = 00      pos = 000       "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandwheelTestStep step;
        const HandwheelTestStep::Result r = step.Poll(0, c.position);
        EXPECT_EQ(r.gauge, c.gauge);
        ASSERT_GE(r.display.size(), 3U);
        // The length is given because the header ends in a zero byte, at which a plain C string
        // would stop. The size check above keeps substr(3) from throwing on a short line.
        EXPECT_EQ(r.display.substr(0, 3), std::string("\xFF\x02\x00", 3));
        EXPECT_EQ(r.display.substr(3), c.line);
    }
    // 35 bytes for counters from -99 to 999.
    EXPECT_EQ(HandwheelTestStep::DisplayLine(12, -99).size(), 35U);
    EXPECT_EQ(HandwheelTestStep::DisplayLine(12, 999).size(), 35U);
    EXPECT_EQ(HandwheelTestStep::DisplayLine(2, 5).substr(3), "state = 02      pos = 005       ");
    EXPECT_EQ(HandwheelTestStep::ClearDisplayBytes(), std::string("\xFF\x01\x00", 3));
}

// Dials A and C are (counter + 5) / 10 with truncation towards zero: 994 gives 999 / 10 = 99, 995
// gives 100, and -15 gives -10 / 10 = -1. A takes counter 3 and C takes counter 4, while B is
// counter 5 plus one.
TEST(HandsetTestStep, DialsFromTheKnobCounters)
{
    struct Case {
        const char* name;
        int32_t counter3, counter4, counter5;
        std::array<int, 3> gauges; // A, B, C
    } cases[] = {
        {"994 shows 99", 994, 0, 0, {99, 1, 0}},
        {"995 shows 100", 995, 0, 0, {100, 1, 0}},
        {"1000 shows 100", 1000, 0, 0, {100, 1, 0}},
        {"-5 shows 0", -5, 0, 0, {0, 1, 0}},
        {"-15 shows -1", -15, 0, 0, {-1, 1, 0}},
        {"counter 4 drives C", 0, 504, 0, {0, 1, 50}},
        {"counter 5 at 7 shows 8", 0, 0, 7, {0, 8, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first three counters are nonzero so that a dial reading the wrong index would show
        // it.
        const std::array<int32_t, 6> counters{11, 22, 33, c.counter3, c.counter4, c.counter5};
        EXPECT_EQ(HandsetTestStep::Gauges(counters), c.gauges);
    }
    for (int32_t k = 0; k <= 7; ++k) EXPECT_EQ(HandsetTestStep::Gauges({0, 0, 0, 0, 0, k})[1], k + 1);
}

// Several buttons share one LED, and the groups held are combined by OR: inputs 22 and 15 together
// still give 0x01. No step object is involved, so releasing a button takes its light away, unlike
// on the handwheel.
TEST(HandsetTestStep, LedsFollowTheButtonsHeld)
{
    struct Case {
        const char* name;
        uint32_t inputs;
        int32_t output;
    } cases[] = {
        {"nothing held", 0, 0},
        {"start", Bit(0), 0x01},
        {"home and X+ light start too", Bit(22) | Bit(15), 0x01},
        {"jog X- with jog Z+ lights macro 1 and exhaust", Bit(16) | Bit(19), 0x04 | 0x02},
        {"Y- lights macro 2", Bit(18), 0x08},
        {"zero lights macro 2", Bit(7), 0x08},
        {"enable lights the enable LED", Bit(5), 0x10},
        {"every group at once", Bit(0) | Bit(9) | Bit(8) | Bit(17) | Bit(5), 0x1F},
        {"pins that are no button light nothing", Bit(1) | Bit(2) | Bit(6) | Bit(12) | Bit(23), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HandsetTestStep::OutputWord(c.inputs), c.output);
    }
    // A failed read sends 0 and leaves lamps and dials alone.
    const HandsetTestStep::Result failed = HandsetTestStep::Poll(Failed, std::nullopt);
    // The handwheel keeps its last word on a failed read; the handset's LEDs go out.
    EXPECT_EQ(failed.outputWord, 0);
    // Tests that the optional is empty; a delivered value of 0 would fail here.
    EXPECT_FALSE(failed.lamps);
    EXPECT_FALSE(failed.gauges);
    const HandsetTestStep::Result held = HandsetTestStep::Poll(Bit(0), std::array<int32_t, 6>{0, 0, 0, 10, 20, 2});
    EXPECT_EQ(held.outputWord, 1);
    EXPECT_EQ(held.lamps, Bit(0));
    // In the order A, B, C: (10 + 5) / 10 = 1, 2 + 1 = 3 and (20 + 5) / 10 = 2.
    EXPECT_EQ(held.gauges, (std::array<int, 3>{1, 3, 2}));
}

// Boxes and inputs count from 1. Box n switches bit n - 1, and Toggle returns the whole word, so 1
// and 8 together give 0x81. Numbers outside 1 to 8 leave the word as it was.
TEST(IoExtensionTestStep, BoxesSwitchTheirBitsAndLampsSitInGridOrder)
{
    IoExtensionTestStep step;
    EXPECT_EQ(step.Toggle(1, true), 0x01);
    EXPECT_EQ(step.Toggle(8, true), 0x81);
    EXPECT_EQ(step.Toggle(1, false), 0x80);
    EXPECT_EQ(step.Toggle(8, true), 0x80) << "ticking a ticked box again";
    EXPECT_EQ(step.Toggle(0, true), 0x80) << "no such box";
    EXPECT_EQ(step.Toggle(9, true), 0x80) << "no such box";

    const int firstRow[] = {1, 3, 5, 7};
    const int secondRow[] = {2, 4, 6, 8};
    for (int pair = 0; pair < 4; ++pair) {
        // The grid fills by columns, so the input is 2 * pair + row + 1: row 1, pair 2 holds input
        // 6.
        EXPECT_EQ(IoExtensionTestStep::InputInCell(0, pair), firstRow[pair]);
        EXPECT_EQ(IoExtensionTestStep::InputInCell(1, pair), secondRow[pair]);
    }
    EXPECT_EQ(IoExtensionTestStep::ReadBackBit(1), 0);
    EXPECT_EQ(IoExtensionTestStep::ReadBackBit(8), 7);
    // Input n sits at bit n + 7, above the read-back bits 0 to 7.
    EXPECT_EQ(IoExtensionTestStep::InputBit(1), 8);
    EXPECT_EQ(IoExtensionTestStep::InputBit(8), 15);
}

} // namespace
