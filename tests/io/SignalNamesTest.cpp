/*
 * Checks the names shown for input and output signals: first the two standard tables, then the
 * names composed for a given axis assignment, and last the same kinds of name under a German
 * catalog. Two helpers build a signal by hand and pass it to the naming functions, so no I/O
 * mapping takes part. The tests outside the fixture compare English text and therefore count on no
 * catalog being in force.
 */
#include "io/SignalNames.h"

#include "core/AxisAssignment.h"
#include "core/Language.h"

#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestCatalog.h"
#include "WxBaseTest.h"

#include <gtest/gtest.h>

namespace {

// Axis ids X Y Z A B C U V W = 1..9.
AxisAssignment Axes(const MotorAxisIds& ids)
{
    AxisAssignment axes;
    axes.Build(ids, {});
    return axes;
}

std::string InputName(int number, const AxisAssignment& axes, const std::string& stored = "")
{
    InputSignal signal;
    signal.number = number;
    signal.name = stored;
    // With no stored name given, the name comes from the standard table; a number the table lacks
    // leaves it empty. A stored name is kept even for a standard number, which lets a test tell a
    // composed name from a stored one.
    for (const StandardSignal& s : StandardInputSignals())
        if (s.number == number && stored.empty()) signal.name = s.name;
    return GetInputSignalName(signal, &axes);
}

// Unlike InputName, this has no fallback to the standard table: an empty stored name stays empty,
// so whatever comes back was composed from the number.
std::string OutputName(int number, const std::string& stored)
{
    OutputSignal signal;
    signal.number = number;
    signal.name = stored;
    return GetOutputSignalName(signal);
}

} // namespace

TEST(SignalNames, TheStandardSignals)
{
    const auto& inputs = StandardInputSignals();
    const auto& outputs = StandardOutputSignals();
    // 9 + 36 + 13 = 58 inputs. The four per-motor groups of nine start at 10, 20, 30 and 40, which
    // leaves 19, 29 and 39 as gaps.
    ASSERT_EQ(inputs.size(), 9u + 4 * 9 + 13);
    ASSERT_EQ(outputs.size(), 27u);
    struct Case {
        bool output;
        int number;
        const char* name;
        int flag;
    };
    const Case cases[] = {
        {false, 1, "emergency stop", 1},    {false, 5, "stand still", 1},
        {false, 8, "air pressure OK", 1},   {false, 9, "3D/edge probe", 0},
        {false, 10, "servo ready axis0", 1}, {false, 18, "servo ready axis8", 1},
        {false, 20, "limit- axis0", 0},     {false, 33, "home switch axis3", 0},
        {false, 48, "limit+ axis8", 0},     {false, 49, "VFD speed OK", 0},
        {false, 53, "toolchanger closed", 1}, {false, 57, "plasma arc OK", 1},
        {false, 59, "safety door open 2", 0}, {false, 81, "auto homing done", 0},
        {true, 1, "servo enable", 0},       {true, 2, "current reduction", 3},
        {true, 5, "PWM output", 0},         {true, 6, "charge pump", 3},
        {true, 11, "safety loop 1", 3},     {true, 17, "servo enable inverted", 3},
        {true, 24, "traffic light red", 3}, {true, 27, "homing completed", 3},
    };
    for (const Case& c : cases) {
        const auto& table = c.output ? outputs : inputs;
        const StandardSignal* found = nullptr;
        for (const StandardSignal& s : table)
            if (s.number == c.number) found = &s;
        // Must be fatal, because the next lines dereference the pointer.
        ASSERT_NE(found, nullptr) << c.number;
        EXPECT_EQ(found->name, c.name);
        EXPECT_EQ(found->defaultFlag, c.flag) << c.name;
    }
    // Strictly rising numbers also rule out duplicates, so the search above, which keeps the last
    // match, has one candidate at most.
    for (size_t i = 1; i < inputs.size(); ++i) EXPECT_LT(inputs[i - 1].number, inputs[i].number);
    for (size_t i = 1; i < outputs.size(); ++i) EXPECT_LT(outputs[i - 1].number, outputs[i].number);
}

TEST(SignalNames, PerMotorInputsNameTheirAxis)
{
    const AxisAssignment xyz = Axes({1, 2, 3});
    // The position in the list is the motor and the value its axis id: here X is on motor 0, Z on
    // motor 1, and Y on motors 2 and 3.
    const AxisAssignment gantry = Axes({1, 3, 2, 2});
    struct Case {
        const AxisAssignment& axes;
        int number;
        const char* name;
    };
    // The motor is the signal number less the start of its group: 31 - 30 = 1, which is Y in xyz.
    // Signal 17 is motor 7, which has no axis there, so its index is shown instead of a letter.
    // Where two motors share an axis, the first gets (m) and the second (s).
    const Case cases[] = {
        {xyz, 12, "servo ready axis Z"},
        {xyz, 20, "limit- axis X"},
        {xyz, 31, "home switch axis Y"},
        {xyz, 42, "limit+ axis Z"},
        {xyz, 17, "servo ready axis 7"},
        {gantry, 12, "servo ready axis Y(m)"},
        {gantry, 13, "servo ready axis Y(s)"},
        {gantry, 33, "home switch axis Y(s)"},
        {gantry, 11, "servo ready axis Z"},
        {xyz, 49, "VFD speed OK"},
        {xyz, 1, "emergency stop"},
        {xyz, 75, "handwheel Y- button"},
        {xyz, 72, "handwheel X+ button"},
        {xyz, 77, "handwheel Z- button"},
    };
    for (const Case& c : cases) EXPECT_EQ(InputName(c.number, c.axes), c.name) << c.number;

    // Inputs that are no per-motor signals show their stored names, as do 70, 71, 78, 79.
    for (int number : {19, 29, 39, 78, 70})
        EXPECT_EQ(InputName(number, xyz, "stored " + std::to_string(number)), "stored " + std::to_string(number));
    // The %s and the umlaut would come back changed if a stored name were used as a format string
    // or converted on the way.
    EXPECT_EQ(InputName(150, xyz, "Türschalter %s"), "Türschalter %s") << "a user signal as it is stored";
}

TEST(SignalNames, OutputNames)
{
    // The axis is the signal number less 60, so 64 gives axis4 whatever name is stored. 67 lies
    // beyond these LEDs and shows its stored name.
    EXPECT_EQ(OutputName(64, "anything"), "handwheel axis4 LED");
    EXPECT_EQ(OutputName(61, ""), "handwheel axis1 LED");
    EXPECT_EQ(OutputName(67, "handwheel speed LED"), "handwheel speed LED");
    EXPECT_EQ(OutputName(3, "spindle forward"), "spindle forward");
    EXPECT_EQ(OutputName(200, "Lüfter"), "Lüfter");
}

TEST(SignalNames, LatencyHints)
{
    // The range 30 to 38 is the home switch group, one input for each of nine motors; its
    // neighbours 29 and 39 must not get the hint.
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(NeedsLatencyHint(n), n == 4 || n == 9 || (n >= 30 && n <= 38)) << n;
}

namespace {

class TranslatedSignalNames : public WxBaseTest {
protected:
    void SetUp() override
    {
        BuildTestCatalog(resources.Path() / "lang" / "Deutsch.mo",
                         {{"servo ready axis %s", "Servo bereit Achse %s"},
                          {"(m)", "(H)"},
                          {"emergency stop", "Not-Halt"},
                          {"handwheel %s button", "Handrad-Taste %s"},
                          {"handwheel axis%d LED", "Handrad Achse%d LED"},
                          {"spindle forward", "Spindel rechts"},
                          {"my signal", "mein Signal"}});
        // The environment variable is already set here, since members are constructed before SetUp
        // runs. A failure skips the test body, which would otherwise compare against untranslated
        // names.
        ASSERT_TRUE(LoadLanguageCatalog("Deutsch"));
    }
    void TearDown() override { LoadLanguageCatalog(""); }

    TempDir resources;
    // Declared after resources because its initializer reads that path; it is also destroyed
    // first, while the folder object still exists.
    ScopedEnv env{"CORVANTO_RESOURCES", resources.Path().string()};
};

} // namespace

TEST_F(TranslatedSignalNames, StandardNamesAreTranslatedWhenShownUserNamesNever)
{
    const AxisAssignment gantry = Axes({1, 2, 2});
    // Pattern and suffix are translated separately: motor 1 is the first of the two on Y, so "(m)"
    // becomes "(H)" and is then put into the translated pattern.
    EXPECT_EQ(InputName(11, gantry), "Servo bereit Achse Y(H)");
    EXPECT_EQ(InputName(1, gantry), "Not-Halt");
    EXPECT_EQ(InputName(76, gantry), "Handrad-Taste Z+");
    // The catalog does hold an entry for "my signal", so this fails if user signals are looked up
    // at all.
    EXPECT_EQ(InputName(100, gantry, "my signal"), "my signal");
    EXPECT_EQ(OutputName(3, "spindle forward"), "Spindel rechts");
    EXPECT_EQ(OutputName(62, ""), "Handrad Achse2 LED");
    EXPECT_EQ(OutputName(300, "my signal"), "my signal");
}
