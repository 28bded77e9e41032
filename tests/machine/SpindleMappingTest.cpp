/*
 * Checks the spindle correction maps, which turn a nominal drive position into the measured one
 * and back, separately for forward and backward travel. Points go in first, Validate judges them
 * against an axis range, and Build must succeed before a map corrects anything; a later change of
 * the points makes it unbuilt again. The first half works on single maps made by MapOf. The second
 * half uses the global AxisMappings, one map per slot, together with TheAxisAssignment, so its
 * fixtures clear both around each test. The last tests take those maps through a ParaFile and
 * check the key text, the fallbacks and the refusals.
 */
#include "machine/SpindleMapping.h"

#include "core/AxisAssignment.h"
#include "core/ParaFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Points = std::vector<SpindleMappingPoint>;

// Returns a map that holds the points but is not built yet, so each test calls Build with its own
// range. The points go in through AddPoint, which sorts them by nominal position.
SpindleMapping MapOf(const Points& points, bool backlash = false)
{
    SpindleMapping map;
    map.EnableBacklash(backlash);
    for (const SpindleMappingPoint& p : points) map.AddPoint(p.drivePos, p.dispPosForw, p.dispPosBack);
    return map;
}

// A screw over 0..100 that runs a little long in the middle, with 0.04 of backlash.
const Points MeasuredScrew{
    {0.0, 0.0, 0.04}, {10.0, 10.02, 10.06}, {25.0, 25.07, 25.11}, {50.0, 50.12, 50.16},
    {75.0, 75.06, 75.1}, {90.0, 90.01, 90.05}, {100.0, 99.99, 100.03},
};

} // namespace

// Several checks can fail for one set of points, and the map keeps only the last failure, so the
// expected status depends on the order of the checks as well as on the points.
TEST(SpindleMapping, ValidationReportsTheLastFailureAndWhereItIs)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Points points;
        bool backlash;
        double min, max;
        bool ok;
        // The status is 0 for accepted points and otherwise the number that StatusText turns into
        // words. The position beside it is the nominal position of the failure, and 0 when there
        // is none.
        int status;
        double errorPosition;
    };
    // Limits scale with the range, here 0..100. An end point may lie up to a tenth away, so 9
    // passes and 12 fails. A deviation or a backlash may reach 1 %, so 51.2 at 50 is off by 1.2
    // and fails. Slopes belong to the interval before a point: 9.4 / 10 = 0.94 is too flat and is
    // reported at 10, while 0.95 passes. Where the actual position falls from 50 to 49.9, the
    // slope is bad too, but status 1 is what remains.
    const Case cases[] = {
        {"one point", {{0, 0, 0}}, false, 0, 100, false, 4, 0},
        {"reversed range", {{0, 0, 0}, {100, 100, 100}}, false, 100, 0, false, 4, 0},
        {"actual equals nominal", {{0, 0, 0}, {50, 50, 50}, {100, 100, 100}}, false, 0, 100, true, 0, 0},
        {"ends within a tenth of the range", {{9, 9, 9}, {91, 91, 91}}, false, 0, 100, true, 0, 0},
        {"deviation 1.2", {{0, 0, 0}, {50, 51.2, 51.2}, {100, 100, 100}}, false, 0, 100, false, 2, 50},
        {"first point at 12", {{12, 12, 12}, {50, 50, 50}, {100, 100, 100}}, false, 0, 100, false, 4, 12},
        {"both ends too far: the last wins", {{12, 12, 12}, {88, 88, 88}}, false, 0, 100, false, 4, 88},
        {"slope 0.94", {{0, 0, 0}, {10, 9.4, 9.4}, {100, 100, 100}}, false, 0, 100, false, 3, 10},
        {"slope 0.95 is accepted", {{0, 0, 0}, {10, 9.5, 9.5}, {100, 100, 100}}, false, 0, 100, true, 0, 0},
        {"slope 1.06", {{0, 0, 0}, {10, 10.6, 10.6}, {100, 100, 100}}, false, 0, 100, false, 3, 10},
        {"actual falls back", {{0, 0, 0}, {50, 50, 50}, {50.5, 49.9, 49.9}, {100, 100, 100}}, false, 0, 100, false, 1, 50.5},
        {"backward below forward", {{0, 0, 0}, {50, 50, 49.9}, {100, 100, 100}}, true, 0, 100, false, 5, 50},
        {"backlash above 1 %", {{0, 0, 0}, {50, 50, 51.1}, {100, 100, 100}}, true, 0, 100, false, 5, 50},
        {"backward values ignored without backlash", {{0, 0, -7}, {50, 50, 3}, {100, 100, 0}}, false, 0, 100, true, 0, 0},
        {"backward falls at the end", {{0, 0, 0.5}, {50, 50, 50.5}, {100, 100, 50.4}}, true, 0, 100, false, 1, 100},
        {"the same without backlash", {{0, 0, 0.5}, {50, 50, 50.5}, {100, 100, 50.4}}, false, 0, 100, true, 0, 0},
        {"no number", {{0, 0, 0}, {50, nan, nan}, {100, 100, 100}}, false, 0, 100, false, 1, 100},
        {"no number in the range", {{0, 0, 0}, {100, 100, 100}}, false, 0, nan, false, 4, 0},
    };
    for (const Case& c : cases) {
        SpindleMapping map = MapOf(c.points, c.backlash);
        EXPECT_EQ(map.Validate(c.min, c.max), c.ok) << c.name;
        EXPECT_EQ(map.GetStatus(), c.status) << c.name;
        EXPECT_EQ(map.GetErrorPosition(), c.errorPosition) << c.name;
        // Build must reach the same verdict as Validate, and a refused map must stay unbuilt.
        EXPECT_EQ(map.Build(c.min, c.max), c.ok) << c.name;
        EXPECT_EQ(map.IsBuilt(), c.ok) << c.name;
    }
}

TEST(SpindleMapping, StatusTexts)
{
    EXPECT_STREQ(SpindleMapping::StatusText(0), "");
    EXPECT_STREQ(SpindleMapping::StatusText(1), "function is not monotonically increasing");
    EXPECT_STREQ(SpindleMapping::StatusText(2), "position deviation too high (>1%)");
    EXPECT_STREQ(SpindleMapping::StatusText(3), "velocity continuity problem");
    EXPECT_STREQ(SpindleMapping::StatusText(4), "range does not match axis stroke");
    EXPECT_STREQ(SpindleMapping::StatusText(5), "backlash too high or negative");
}

TEST(SpindleMapping, PointsStaySortedByNominalPositionAndEveryChangeUnbuilds)
{
    SpindleMapping map = MapOf({{0, 0, 0}, {100, 100, 100}});
    ASSERT_TRUE(map.Build(0, 100));
    // AddPoint returns the index at which the point landed: 50 sorts between 0 and 100, hence 1.
    EXPECT_EQ(map.AddPoint(50, 50.1, 50.2), 1);
    EXPECT_FALSE(map.IsBuilt());
    // An equal nominal position goes after the existing one, and then the positions no
    // longer rise.
    EXPECT_EQ(map.AddPoint(50, 50.3, 50.4), 2);
    EXPECT_EQ(map.GetNumPoints(), 4);
    SpindleMappingPoint p;
    // Index 2 must hold the newer of the two points at 50, which shows that the equal position was
    // inserted behind the first one.
    map.GetPoint(2, p);
    EXPECT_EQ(p.dispPosForw, 50.3);
    EXPECT_FALSE(map.Validate(0, 100));
    EXPECT_EQ(map.GetStatus(), SpindleMapping::StatusNotMonotonic);
    EXPECT_EQ(map.GetErrorPosition(), 50);

    // Taking out the duplicate leaves 0, 50 and 100, which can be built again.
    map.RemovePoint(2);
    ASSERT_TRUE(map.Build(0, 100));
    map.SetPoint(1, {50, 50, 50});
    EXPECT_FALSE(map.IsBuilt());
    ASSERT_TRUE(map.Build(0, 100));

    // Out of range: nothing happens.
    const SpindleMappingPoint untouched{1, 2, 3};
    // With three points the valid indexes are 0 to 2, so -1 and 3 are the nearest ones outside.
    // GetPoint must leave its output argument as it was.
    for (int index : {-1, 3}) {
        p = untouched;
        map.GetPoint(index, p);
        EXPECT_EQ(p.drivePos, 1);
        map.SetPoint(index, {7, 7, 7});
        map.RemovePoint(index);
    }
    EXPECT_EQ(map.GetNumPoints(), 3);
    // A call that was ignored must not discard the tables either, so the map is still built here.
    EXPECT_TRUE(map.IsBuilt());
}

// Converting there and back must return the starting position whichever conversion comes first,
// inside the range as well as beyond its ends.
TEST(SpindleMapping, MapAndUnmapInvertEachOtherInBothDirections)
{
    struct Case {
        const char* name;
        Points points;
        bool backlash;
        double min, max;
    };
    const Case cases[] = {
        {"measured screw with backlash", MeasuredScrew, true, 0, 100},
        {"measured screw without backlash", MeasuredScrew, false, 0, 100},
        {"negative travel", {{-300, -300.2, -300.1}, {-150, -149.9, -149.8}, {0, 0.1, 0.3}}, true, -300, 0},
    };
    for (const Case& c : cases) {
        SpindleMapping map = MapOf(c.points, c.backlash);
        ASSERT_TRUE(map.Build(c.min, c.max)) << c.name << " status " << map.GetStatus();
        const double span = c.max - c.min;
        for (bool forward : {true, false}) {
            // Samples run from 20 % below the range to 20 % above it, which takes in the extended
            // ends. Dividing the span by 997 gives an uneven step, about 0.1003 for 0..100, so the
            // samples drift across the round positions instead of repeating them. The tolerance
            // grows with the span: 1e-7 for 100 and 3e-7 for 300.
            for (double x = c.min - 0.2 * span; x <= c.max + 0.2 * span; x += span / 997.0) {
                const double actual = map.MapPosition(x, forward);
                EXPECT_NEAR(map.UnmapPosition(actual, forward), x, 1e-9 * span) << c.name << " x=" << x;
                // Here x is taken as an actual position, so the inverse is applied first.
                EXPECT_NEAR(map.MapPosition(map.UnmapPosition(x, forward), forward), x, 1e-9 * span) << c.name;
            }
            // The tables run through the measured points.
            for (const SpindleMappingPoint& p : c.points) {
                // With backlash off, the backward direction has to follow the forward column; the
                // backward values in the points must have no effect.
                const double measured = forward || !c.backlash ? p.dispPosForw : p.dispPosBack;
                EXPECT_NEAR(map.MapPosition(p.drivePos, forward), measured, 1e-6) << c.name << " at " << p.drivePos;
            }
        }
    }
}

TEST(SpindleMapping, OutsideTheRangeTheEndIntervalsAreExtended)
{
    SpindleMapping map = MapOf(MeasuredScrew);
    ASSERT_TRUE(map.Build(0, 100));
    // The end slopes are measured over the outermost 0.1 of the range. The comparison below works
    // only if the map is straight across that stretch, because the extension is expected to carry
    // on with exactly this slope.
    const double step = 0.1;
    const double firstSlope = (map.MapPosition(step, true) - map.MapPosition(0, true)) / step;
    const double lastSlope = (map.MapPosition(100, true) - map.MapPosition(100 - step, true)) / step;
    // The distances go from less than one step up to 250, two and a half times the range, so the
    // extension must stay linear and have no limit nearby.
    for (double d : {0.05, 3.0, 250.0}) {
        EXPECT_NEAR(map.MapPosition(-d, true), map.MapPosition(0, true) - d * firstSlope, 1e-9) << d;
        EXPECT_NEAR(map.MapPosition(100 + d, true), map.MapPosition(100, true) + d * lastSlope, 1e-9) << d;
    }
}

TEST(SpindleMapping, BacklashEntries)
{
    // Backward table and largest backlash with backlash on and off.
    struct Case {
        bool on;
        double backlash; // backward minus forward everywhere, and the largest one
    };
    // Every point of the measured screw has a backward value 0.04 above the forward one, so the
    // difference must be 0.04 between the points and outside the range too, or zero with backlash
    // off.
    for (const Case& c : {Case{true, 0.04}, Case{false, 0.0}}) {
        SpindleMapping map = MapOf(MeasuredScrew, c.on);
        ASSERT_TRUE(map.Build(0, 100));
        for (double x : {-5.0, 3.3, 10.0, 50.0, 90.0, 104.0})
            EXPECT_NEAR(map.MapPosition(x, false) - map.MapPosition(x, true), c.backlash, 1e-9) << x;
        EXPECT_NEAR(map.GetMaxBacklash(), c.backlash, 1e-9);
        // The screw deviates by -0.01 at 100 and by about 0.12 at 50. Only bounds are checked,
        // which leaves room for the curve between the points to go further.
        EXPECT_LE(map.GetMinDeviation(), 0.0);
        EXPECT_GE(map.GetMaxDeviation(), 0.12);
    }
}

TEST(SpindleMapping, AnUnbuiltMapPassesPositionsThrough)
{
    // A single point cannot be built, which gives a map that has data but no tables. Positions
    // must then come back exactly equal, not merely close.
    SpindleMapping map = MapOf({{0, 0, 0}});
    EXPECT_FALSE(map.Build(0, 100));
    for (bool forward : {true, false}) {
        EXPECT_EQ(map.MapPosition(42.5, forward), 42.5);
        EXPECT_EQ(map.UnmapPosition(-3.25, forward), -3.25);
    }
    // Points exactly on the nominal positions map every position to itself.
    SpindleMapping identity = MapOf({{0, 0, 0}, {100, 100, 100}});
    ASSERT_TRUE(identity.Build(0, 100));
    for (double x : {-10.0, 0.0, 33.3, 99.95, 100.0, 120.0}) EXPECT_NEAR(identity.MapPosition(x, true), x, 1e-9);
}

TEST(SpindleMapping, ResetEmptiesTheMap)
{
    SpindleMapping map = MapOf(MeasuredScrew, true);
    map.EnableMapping(true);
    ASSERT_TRUE(map.Build(0, 100));
    // The map is given flags, tables and a tracked deviation first, so that the defaults expected
    // after Reset differ from what it held.
    map.TrackDeviation(-0.5);
    map.Reset();
    EXPECT_FALSE(map.IsMappingEnabled());
    EXPECT_FALSE(map.IsBacklashEnabled());
    EXPECT_FALSE(map.IsBuilt());
    EXPECT_EQ(map.GetNumPoints(), 0);
    EXPECT_EQ(map.GetMinPos(), 0.0);
    // An emptied map has the range 0..1, not 0..0.
    EXPECT_EQ(map.GetMaxPos(), 1.0);
    EXPECT_EQ(map.GetMinDeviation(), 0.0);
    EXPECT_EQ(map.GetMaxBacklash(), 0.0);
    EXPECT_EQ(map.GetStatus(), 0);
    EXPECT_EQ(map.MapPosition(0.5, true), 0.5);
}

// The maps and the axis assignment are globals that outlive a test. Clearing them before and after
// keeps a test independent of what ran earlier and leaves nothing behind for later ones.
class AxisMappingsTest : public testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    static void Clear()
    {
        for (SpindleMapping& map : AxisMappings) map.Reset();
        TheAxisAssignment = AxisAssignment();
    }
};

TEST_F(AxisMappingsTest, SwitchingAllMapsHonoursUsedSlotsAndBuiltTables)
{
    // Motors 0..2 drive X, Y, Z; motor 3 drives nothing.
    TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 0, 0, 0, 0, 0, 0}, AxisLayoutSettings{});
    struct Slot {
        int slot;
        bool build;
        bool on; // after switching on
    };
    // Slot 1 is used but has no tables, and slot 3 has tables but no axis. Both must stay off,
    // since switching on needs the two conditions together.
    const Slot slots[] = {{0, true, true}, {1, false, false}, {2, true, true}, {3, true, false}};
    for (const Slot& s : slots) {
        AxisMappings[static_cast<size_t>(s.slot)] = MapOf(MeasuredScrew, true);
        if (s.build) {
            ASSERT_TRUE(AxisMappings[static_cast<size_t>(s.slot)].Build(0, 100));
        }
    }
    // The flags as a file may leave them: only used slots count.
    for (int slot : {0, 1, 2}) AxisMappings[static_cast<size_t>(slot)].EnableBacklash(false);
    // Slot 3 still has the backlash flag from MapOf and now gets the mapping flag as well. Both
    // queries must nevertheless answer false.
    AxisMappings[3].EnableMapping(true);
    EXPECT_FALSE(IsAnyAxisMappingEnabled()) << "slot 3 is not used";
    EXPECT_FALSE(IsAnyAxisBacklashEnabled()) << "slot 3 is not used";

    // Switching on does more than skip slot 3: its flags were set just before and are expected to
    // be off afterwards.
    EnableAxisMapping(true);
    EnableAxisBacklash(true);
    for (const Slot& s : slots) {
        EXPECT_EQ(AxisMappings[static_cast<size_t>(s.slot)].IsMappingEnabled(), s.on) << "slot " << s.slot;
        EXPECT_EQ(AxisMappings[static_cast<size_t>(s.slot)].IsBacklashEnabled(), s.on) << "slot " << s.slot;
    }
    EXPECT_TRUE(IsAnyAxisMappingEnabled());
    EXPECT_TRUE(IsAnyAxisBacklashEnabled());
    EXPECT_NEAR(GetAxisMaxBacklash(0), 0.04, 1e-9);
    // An unbuilt map has no backlash to report, and the slot numbers 9 and -1 must also give 0.0.
    EXPECT_EQ(GetAxisMaxBacklash(1), 0.0);
    EXPECT_EQ(GetAxisMaxBacklash(9), 0.0);
    EXPECT_EQ(GetAxisMaxBacklash(-1), 0.0);

    EnableAxisMapping(false);
    EnableAxisBacklash(false);
    EXPECT_FALSE(IsAnyAxisMappingEnabled());
    EXPECT_FALSE(IsAnyAxisBacklashEnabled());
}

// Key names are written with the digit 0 as a pattern, and the slot number takes its place. Slot 0
// therefore returns the pattern unchanged.
TEST(MakeAxisKey, ReplacesTheDigitAfterAxis)
{
    EXPECT_EQ(MakeAxisKey("Axis0EnableMapping", 3), "Axis3EnableMapping");
    EXPECT_EQ(MakeAxisKey("Axis0DispPosBack", 8), "Axis8DispPosBack");
    EXPECT_EQ(MakeAxisKey("Axis0NumPoints", 0), "Axis0NumPoints");
}

class SpindleMappingFileTest : public AxisMappingsTest {
protected:
    void SetUp() override
    {
        // This override replaces the base version, so the globals are cleared only because it is
        // called here.
        AxisMappingsTest::SetUp();
        file_.Open("SpindleMapping.txt");
    }

    // Writes the file and returns its text as stored on disk, so tests can check key order, number
    // format and line ends.
    std::string Saved()
    {
        EXPECT_TRUE(file_.Write());
        return root_.Read("SpindleMapping.txt");
    }

    // Members are constructed in this order and destroyed in reverse, so the data root exists for
    // as long as the file object does.
    TempDataRoot root_;
    ParaFile file_{ParaFile::KeyFile};
};

TEST_F(SpindleMappingFileTest, MapsAreWrittenAndReadBackUnbuilt)
{
    AxisMappings[3] = MapOf({{0, 0.01, 0.02}, {50, 50.02, 50.25}, {100, 100.5, 100.75}}, true);
    AxisMappings[3].EnableMapping(true);
    AxisMappings[5] = MapOf({{-1.5, -1.25, -1.0}}, false);
    WriteAxisMappings(file_);
    const std::string text = Saved();
    // The expected text fixes the key order within a map, the two-digit point index, the CRLF line
    // ends and the form of whole numbers, such as 50.0 instead of 50.
    EXPECT_NE(text.find("Axis3EnableMapping=1\r\nAxis3EnableBacklash=1\r\nAxis3NumPoints=3\r\n"
                        "Axis3DrivePos_00=0.0\r\nAxis3DispPosForw_00=0.01\r\nAxis3DispPosBack_00=0.02\r\n"
                        "Axis3DrivePos_01=50.0\r\n"),
              std::string::npos)
        << text;
    // A map without points writes its two flags and a count of 0, and the keys of the next axis
    // follow directly.
    EXPECT_NE(text.find("Axis0EnableMapping=0\r\nAxis0EnableBacklash=0\r\nAxis0NumPoints=0\r\nAxis1EnableMapping=0"),
              std::string::npos);

    // Emptying the maps first ensures that what is checked below came from the file object.
    for (SpindleMapping& map : AxisMappings) map.Reset();
    ReadAxisMappings(file_);
    const SpindleMapping& read = AxisMappings[3];
    EXPECT_TRUE(read.IsMappingEnabled());
    EXPECT_TRUE(read.IsBacklashEnabled());
    // Reading restores points and flags but not the tables, so Build is still needed before the
    // map corrects positions, even though mapping is enabled.
    EXPECT_FALSE(read.IsBuilt());
    ASSERT_EQ(read.GetNumPoints(), 3);
    SpindleMappingPoint p;
    read.GetPoint(2, p);
    EXPECT_EQ(p.drivePos, 100.0);
    EXPECT_EQ(p.dispPosForw, 100.5);
    EXPECT_EQ(p.dispPosBack, 100.75);
    // One point could never pass validation, yet it is read back: reading does not judge the
    // points.
    ASSERT_EQ(AxisMappings[5].GetNumPoints(), 1);
    AxisMappings[5].GetPoint(0, p);
    EXPECT_EQ(p.drivePos, -1.5);
    EXPECT_EQ(AxisMappings[0].GetNumPoints(), 0);
}

TEST_F(SpindleMappingFileTest, MissingPointKeysTakeTheValueBeforeThemAndFileOrderIsKept)
{
    TempDir dir;
    root_.Write("SpindleMapping.txt",
                "Axis2NumPoints=3\n"
                "Axis2DrivePos_00=50.0\nAxis2DispPosForw_00=50.5\n"  // no backward value
                "Axis2DrivePos_01=10.0\n"                            // neither actual value
                "Axis2DispPosForw_02=7.0\nAxis2DispPosBack_02=8.0\n"  // no nominal value
                "Axis4EnableMapping=1\n");
    ParaFile file(ParaFile::KeyFile);
    ASSERT_TRUE(file.Open("SpindleMapping.txt"));
    ReadAxisMappings(file);
    const SpindleMapping& map = AxisMappings[2];
    ASSERT_EQ(map.GetNumPoints(), 3);
    // The fallback goes from nominal to forward to backward. In row 0 the backward value takes the
    // forward 50.5, in row 1 both actual values take the nominal 10.0, and in row 2 the missing
    // nominal value becomes 0.0. The rows stay in the order 50, 10, 0, whereas AddPoint would have
    // sorted them.
    const SpindleMappingPoint expected[] = {{50.0, 50.5, 50.5}, {10.0, 10.0, 10.0}, {0.0, 7.0, 8.0}};
    for (int i = 0; i < 3; ++i) {
        SpindleMappingPoint p;
        map.GetPoint(i, p);
        EXPECT_EQ(p.drivePos, expected[i].drivePos) << i;
        EXPECT_EQ(p.dispPosForw, expected[i].dispPosForw) << i;
        EXPECT_EQ(p.dispPosBack, expected[i].dispPosBack) << i;
    }
    EXPECT_FALSE(map.IsMappingEnabled());
    EXPECT_TRUE(AxisMappings[4].IsMappingEnabled());
    EXPECT_EQ(AxisMappings[4].GetNumPoints(), 0);
}

// A count is checked against a fixed limit and against the lines the file really has for that map,
// so a bad number in the file cannot ask for a huge point list.
TEST_F(SpindleMappingFileTest, PointCountsBeyondTheFileOrTheLimitAreRefused)
{
    struct Case {
        const char* name;
        const char* count;
        const char* reason;
    };
    const Case cases[] = {
        {"ten million points without data", "10000000", "more than the 100000 a map may have"},
        {"the largest count", "2147483647", "more than the 100000 a map may have"},
        {"more points than the file holds", "50", "more than the file's 3 lines of the map hold"},
        {"a negative count", "-3", "is no count"},
    };
    for (const Case& c : cases) {
        // Axis0 has three lines here: the flag, the count and one position. A count of 50 is below
        // the limit of 100000 but cannot be filled from three lines, so it is refused for that
        // reason.
        root_.Write("SpindleMapping.txt", std::string("Axis0EnableMapping=1\nAxis0NumPoints=") + c.count +
                                              "\nAxis0DrivePos_00=5\n"
                                              "Axis1NumPoints=2\nAxis1DrivePos_00=0\nAxis1DrivePos_01=100\n");
        ParaFile file(ParaFile::KeyFile);
        ASSERT_TRUE(file.Open("SpindleMapping.txt"));
        ReadAxisMappings(file);
        const SpindleMapping& refused = AxisMappings[0];
        EXPECT_EQ(refused.GetNumPoints(), 0) << c.name;
        // The file says Axis0EnableMapping=1, but a refused map must end up switched off as well
        // as empty.
        EXPECT_FALSE(refused.IsMappingEnabled()) << c.name;
        // The refusal has to name the file, quote the key with its value as written, and give the
        // reason.
        for (const std::string& part : {file.GetName(), std::string("Axis0NumPoints=") + c.count, std::string(c.reason)})
            EXPECT_NE(refused.GetReadRefusal().find(part), std::string::npos)
                << c.name << ": " << part << " in " << refused.GetReadRefusal();
        // The maps are not cleared between cases, so a count of exactly 2 each time also means
        // that reading replaces the earlier points instead of adding to them.
        EXPECT_EQ(AxisMappings[1].GetNumPoints(), 2) << c.name << ": the other maps are read";
        EXPECT_TRUE(AxisMappings[1].GetReadRefusal().empty()) << c.name;
    }
}

TEST_F(SpindleMappingFileTest, SavingTheMapsKeepsTheSurfaceMapAndDropsRemovedPoints)
{
    AxisMappings[1] = MapOf({{0, 0, 0}, {50, 50, 50}, {100, 100, 100}});
    WriteAxisMappings(file_);
    // The surface values share the file with the maps. Writing the maps again must replace only
    // their own keys.
    SetParaDouble(file_, "SurfaceMinX", 2.5);
    SetParaInt(file_, "SurfaceDimX", 4);
    SetParaDoubleAt(file_, "SurfaceValueZ", 0, -0.125);
    SetParaBool(file_, "SurfaceEnable", true);
    Saved();

    // With two points left, the indexes 00 and 01 are written anew. The keys ending in 02 are in
    // the file from the first save and must be removed, not just left out.
    AxisMappings[1].RemovePoint(2);
    WriteAxisMappings(file_);
    const std::string text = Saved();
    for (const char* kept : {"SurfaceMinX=2.5\r\n", "SurfaceDimX=4\r\n", "SurfaceValueZ_00=-0.125\r\n",
                             "SurfaceEnable=1\r\n", "Axis1NumPoints=2\r\n", "Axis1DispPosBack_01=50.0\r\n"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
    for (const char* dropped : {"Axis1DrivePos_02", "Axis1DispPosForw_02", "Axis1DispPosBack_02"})
        EXPECT_EQ(text.find(dropped), std::string::npos) << dropped << " in\n" << text;
}

// Writing twice to a package must leave both copies in the text, unlike a key file, where the
// second write takes the place of the first.
TEST_F(SpindleMappingFileTest, APackageWriterOnlyAppends)
{
    TempDir dir;
    ParaFile package(ParaFile::PackageWriter);
    ASSERT_TRUE(package.Create((dir.Path() / "package.txt").string()));
    package.AddSection("SpindleMapping");
    AxisMappings[0] = MapOf({{0, 0, 0}, {100, 100, 100}});
    WriteAxisMappings(package);
    WriteAxisMappings(package);
    ASSERT_TRUE(package.Write());
    const std::string text = dir.Read("package.txt");
    const size_t first = text.find("Axis0DrivePos_01=100.0");
    ASSERT_NE(first, std::string::npos) << text;
    // The search resumes one character after the first match, so it succeeds only if the key
    // occurs a second time.
    EXPECT_NE(text.find("Axis0DrivePos_01=100.0", first + 1), std::string::npos) << text;
}
