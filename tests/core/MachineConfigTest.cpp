/*
 * Checks how the machine configuration is read from a parameter table, corrected, copied and
 * written back. Most tests fill a table with keys, call LoadAxes and then LoadOffsets on it, and
 * compare the fields of the global TheMachineConfig; others set fields directly and call
 * CheckLimits or GetHomingAxis. FakeTransforms takes the place of the transformation nodes, to
 * show when the configuration calls them and who owns them. The order of loading matters, because
 * the offsets and the park position depend on the axes read before them.
 */
#include "core/MachineConfig.h"

#include "core/ConfigTransforms.h"
#include "core/GeneralConfig.h"
#include "core/ParaFile.h"

#include "ConfigFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using MachineConfigTest = ConfigTest;

// Doubles compare exactly; NaN equals NaN (a value that is no number must stay one).
bool Same(double a, double b)
{
    // NaN compares unequal even to itself, so without the second half the case with NaN keys could
    // not pass.
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

TEST_F(MachineConfigTest, AFileWithoutAxisKeysGivesTheLowestWorkableValues)
{
    TheMachineConfig.LoadAxes(OpenTable());
    for (int i = 0; i < NumAxes; ++i) {
        SCOPED_TRACE(i);
        const AxisParams& a = TheMachineConfig.Axes[static_cast<size_t>(i)];
        EXPECT_EQ(a.Resolution, 1.0);
        EXPECT_EQ(a.MaxVelocity, 0.1);
        EXPECT_EQ(a.RefVelocity, 0.01);
        EXPECT_EQ(a.WorkAcceler, 0.1);
        EXPECT_EQ(a.StopAcceler, 0.1);
        EXPECT_EQ(a.MinPosition, 0.0);
        EXPECT_EQ(a.MaxPosition, 0.0);
    }
    // Half a step at the resolution of 1.0 that every axis has here: 0.5 / 1.0.
    EXPECT_EQ(TheMachineConfig.PositionTolerance, 0.5);
    EXPECT_EQ(TheMachineConfig.MinFeedVelocity, 0.01);
    // The largest axis velocity, and all axes stand at the lowest value of 0.1.
    EXPECT_EQ(TheMachineConfig.MaxAxisVelocity, 0.1);
    EXPECT_EQ(TheMachineConfig.JogSpeed[0], 100.0);
    EXPECT_EQ(TheMachineConfig.JogStep[0], 1.0);
    EXPECT_EQ(TheMachineConfig.WheelAccFactor, 50.0);
}

TEST_F(MachineConfigTest, LoadingMovesAxisValuesToTheBoundsTheyViolate)
{
    // One set of keys and the values axis 0 must hold after loading. A field without a key starts
    // from its reset value and is then corrected like the others, which is why a case that names
    // three keys still expects 0.01 for the reference velocity.
    struct Case {
        const char* what;
        const char* keys; // of axis 0
        double resolution, maxVelocity, refVelocity, workAcceler, stopAcceler;
        double minPosition, maxPosition, homePosition;
    };
    const double nan = std::nan("");
    // The corrections build on each other, so their order counts. With a velocity of 200, a work
    // acceleration of 150 rises to 200, and the stop acceleration of 100 is then held against that
    // raised value and becomes 200 as well. In the same way the maximum position of -5 first rises
    // to the minimum of 10, and only then is the home position of 20 brought down to 10. A NaN
    // velocity raises nothing, so both accelerations stay 0.
    const Case cases[] = {
        {"values in range stay",
         "Resolution_00=800.0\nMaxVelocity_00=100.0\nRefVelocity_00=20.0\nWorkAcceler_00=1000.0\n"
         "StopAcceler_00=1500.0\nMinPosition_00=-5.0\nMaxPosition_00=600.0\nHomePosition_00=-2.0\n",
         800, 100, 20, 1000, 1500, -5, 600, -2},
        {"accelerations follow the velocity, the stop acceleration the work acceleration",
         "MaxVelocity_00=200.0\nWorkAcceler_00=150.0\nStopAcceler_00=100.0\n",
         1, 200, 0.01, 200, 200, 0, 0, 0},
        {"inverted soft limits: the maximum rises to the minimum, the home position follows",
         "MinPosition_00=10.0\nMaxPosition_00=-5.0\nHomePosition_00=20.0\n",
         1, 0.1, 0.01, 0.1, 0.1, 10, 10, 10},
        {"home position below the lower limit",
         "MinPosition_00=-5.0\nMaxPosition_00=600.0\nHomePosition_00=-20.0\n",
         1, 0.1, 0.01, 0.1, 0.1, -5, 600, -5},
        {"negative resolution and velocities",
         "Resolution_00=-800.0\nMaxVelocity_00=-3.0\nRefVelocity_00=0.0\n",
         1, 0.1, 0.01, 0.1, 0.1, 0, 0, 0},
        {"values that are no number stay as they are",
         "Resolution_00=nan\nMaxVelocity_00=nan\nMinPosition_00=nan\n",
         nan, nan, 0.01, 0, 0, nan, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keys missing from a file leave their fields alone, so without the reset the values of
        // the previous case would show through.
        ResetGlobals();
        ParaFile file(ParaFile::KeyFile);
        WriteParameterFile("Case.txt", c.keys);
        ASSERT_TRUE(file.Open("Case.txt"));
        TheMachineConfig.LoadAxes(file);
        const AxisParams& a = TheMachineConfig.Axes[0];
        // EXPECT_EQ would fail on an expected NaN, hence the predicate; its failure message still
        // prints both values.
        EXPECT_PRED2(Same, a.Resolution, c.resolution);
        EXPECT_PRED2(Same, a.MaxVelocity, c.maxVelocity);
        EXPECT_PRED2(Same, a.RefVelocity, c.refVelocity);
        EXPECT_PRED2(Same, a.WorkAcceler, c.workAcceler);
        EXPECT_PRED2(Same, a.StopAcceler, c.stopAcceler);
        EXPECT_PRED2(Same, a.MinPosition, c.minPosition);
        EXPECT_PRED2(Same, a.MaxPosition, c.maxPosition);
        EXPECT_PRED2(Same, a.HomePosition, c.homePosition);
    }
}

TEST_F(MachineConfigTest, JogAndHandwheelDefaultsApplyToWhatTheFileHolds)
{
    // Zero and negative input are told apart: the speed of 0 at index 0 becomes 100, while the
    // speed of -1 at index 3 becomes 0. The step of -2 gives the default of 1, and the valid step
    // of 0.5 is kept.
    TheMachineConfig.LoadAxes(OpenTable("JogSpeed_00=0.0\r\nJogStep_00=-2.0\r\nJogSpeed_03=-1.0\r\n"
                                        "JogStep_04=0.5\r\nWheelAccFactor=0.0\r\n"));
    EXPECT_EQ(TheMachineConfig.JogSpeed[0], 100.0);
    EXPECT_EQ(TheMachineConfig.JogStep[0], 1.0);
    EXPECT_EQ(TheMachineConfig.JogSpeed[3], 0.0);
    EXPECT_EQ(TheMachineConfig.JogStep[4], 0.5);
    EXPECT_EQ(TheMachineConfig.WheelAccFactor, 50.0);
}

TEST_F(MachineConfigTest, ComputedFieldsFollowTheAxesAndTheMachineType)
{
    struct Case {
        int machineType;
        double expectedMaxAxisVelocity;
    };
    // C is the knife of a knife cutter (type 3), not a feed axis.
    for (const Case c : {Case{3, 100.0}, Case{0, 500.0}, Case{4, 500.0}}) {
        SCOPED_TRACE(c.machineType);
        TheGeneralConfig.MachineType = c.machineType;
        // All axes get the same velocity, so that the 500 given to C below decides the result
        // whenever C counts.
        for (AxisParams& a : TheMachineConfig.Axes) a.MaxVelocity = 100.0;
        TheMachineConfig.Axes[5].MaxVelocity = 500.0;
        TheMachineConfig.Axes[1].Resolution = 2000.0;
        TheMachineConfig.Axes[2].Resolution = 800.0;
        // The fields are set by hand and not loaded, so the computed ones are refreshed only by
        // this call.
        TheMachineConfig.CheckLimits();
        EXPECT_EQ(TheMachineConfig.MaxAxisVelocity, c.expectedMaxAxisVelocity);
        // The finer of the two resolutions decides: 0.5 / 2000 = 0.00025, where 800 would give
        // 0.000625.
        EXPECT_EQ(TheMachineConfig.PositionTolerance, 0.5 / 2000.0);
    }
}

TEST_F(MachineConfigTest, HomingOrderGivesTheAxisOfEachStep)
{
    // The enumerators count from 0 and so equal the axis indices that GetHomingAxis returns.
    enum { X, Y, Z, A, B, C, U, V, W };
    struct Case {
        int order;
        // The element at position n is the axis homed in step n. Each list names all nine axes
        // once, so an axis left out or homed twice shows as a mismatch.
        std::vector<int> sequence;
    };
    const std::vector<int> indexOrder = {X, Y, Z, A, B, C, U, V, W};
    // Orders 0 to 5 have sequences of their own, of which 0 and 4 are the same; other values,
    // negative ones included, fall back to the index order.
    const Case cases[] = {
        {0, {Z, W, X, Y, A, B, C, U, V}},
        {1, {Z, W, Y, X, A, B, C, U, V}},
        {2, {Z, W, A, B, C, X, Y, U, V}},
        {3, {X, Y, A, B, C, Z, U, V, W}},
        {4, {Z, W, X, Y, A, B, C, U, V}},
        {5, {X, Z, W, Y, A, B, C, U, V}},
        {6, indexOrder}, // custom macro
        {7, indexOrder},
        {-1, indexOrder},
    };
    for (const Case& c : cases) {
        TheMachineConfig.HomingOrder = c.order;
        std::vector<int> sequence;
        for (int step = 0; step < NumAxes; ++step) sequence.push_back(TheMachineConfig.GetHomingAxis(step));
        EXPECT_EQ(sequence, c.sequence) << "order " << c.order;
    }
}

TEST_F(MachineConfigTest, OffsetsAndParkPositionKeepOnlyPresentAxes)
{
    // The ids count from 1 and 0 marks a motor without an axis, so the axes with index 3 and above
    // are not present.
    AssignAxes({1, 2, 3, 0, 0, 0, 0, 0, 0}); // X Y Z
    OpenTable("MinPosition_01=-10.0\r\nMaxPosition_00=400.0\r\nMaxPosition_01=300.0\r\n"
              "ParkPos_00=1000.0\r\nParkPos_01=-50.0\r\nParkPos_02=0.0\r\nParkPos_03=77.0\r\n"
              "OffsetG54_00=12.5\r\nOffsetG54_03=9.0\r\nOffsetG92_02=-3.0\r\n"
              "CommentG55=Fixture\\nB\r\nSafeZLevel=5.0\r\n");
    // The axes come first, because the park position read by LoadOffsets is clamped with the soft
    // limits read here.
    TheMachineConfig.LoadAxes(table);
    TheMachineConfig.LoadOffsets(table);

    const AxisVector park = TheMachineConfig.ParkPos;
    // The stored 1000 exceeds the maximum of 400, and the -50 of the next axis lies below its
    // minimum of -10.
    EXPECT_EQ(park[0], 400.0); // clamped into the soft limits
    EXPECT_EQ(park[1], -10.0);
    EXPECT_EQ(park[3], 0.0); // A is not present
    const AxisVector g54 = TheMachineConfig.WorkOffsets[0];
    EXPECT_EQ(g54[0], 12.5);
    // The file holds 9.0 for this axis, but it is not present, so the value is not taken.
    EXPECT_EQ(g54[3], 0.0);
    EXPECT_EQ(TheMachineConfig.WorkOffsets[MachineConfig::G92Offset].Get()[2], -3.0);
    // The file holds a backslash followed by the letter n, which loading turns into a real line
    // break. Index 0 is G54, so G55 is index 1.
    EXPECT_EQ(TheMachineConfig.OffsetComments[1].Get(), "Fixture\nB");
    EXPECT_EQ(TheMachineConfig.SafeZLevel, 5.0);
}

TEST_F(MachineConfigTest, AbsentKeysLeaveTheFieldsAsTheyAre)
{
    // X, Y and Z are present, so the offset 1, 2, 3 set below has no part on an absent axis.
    AssignAxes({1, 2, 3, 0, 0, 0, 0, 0, 0});
    TheMachineConfig.Axes[0].Backlash = 0.02;
    TheMachineConfig.WorkOffsets[1] = AxisVector::FromPoint({1.0, 2.0, 3.0});
    TheMachineConfig.OffsetComments[3] = "kept";
    TheMachineConfig.HomingOrder = 4;
    TheMachineConfig.LoadAxes(OpenTable());
    TheMachineConfig.LoadOffsets(table);
    EXPECT_EQ(TheMachineConfig.Axes[0].Backlash, 0.02);
    EXPECT_EQ(TheMachineConfig.WorkOffsets[1].Get(), AxisVector::FromPoint({1.0, 2.0, 3.0}));
    EXPECT_EQ(TheMachineConfig.OffsetComments[3].Get(), "kept");
    EXPECT_EQ(TheMachineConfig.HomingOrder, 4);
}

namespace {

// Stands for the transformation chain: writes one key per node set and records what the
// configuration hands it.
class FakeTransforms : public ConfigTransforms {
public:
    explicit FakeTransforms(double matrixEntry) : entry(matrixEntry) {}

    std::unique_ptr<ConfigTransforms> Clone() const override
    {
        // Copies all three fields, unlike Assign, which takes over the matrix entry alone.
        return std::make_unique<FakeTransforms>(*this);
    }
    // Changes this object in place, so pointers to it stay valid. The cast requires the other
    // object to be a FakeTransforms too.
    void Assign(const ConfigTransforms& other) override
    {
        entry = static_cast<const FakeTransforms&>(other).entry;
    }
    void LoadCompensation(ParaFile& file) override { GetParaDouble(file, "G53TransOpMatrix_00", entry); }
    void SaveCompensation(ParaFile& file) override { SetParaDouble(file, "G53TransOpMatrix_00", entry); }
    void LoadWork(ParaFile& file, const MachineConfig& config) override
    {
        GetParaInt(file, "G54TransNumOps", workOps);
        // Records the offset as it stands during the call, which shows whether the configuration
        // had already loaded its offsets.
        g54OffsetX = config.WorkOffsets[0].Get()[0];
    }
    void SaveWork(ParaFile& file) override { SetParaInt(file, "G54TransNumOps", workOps); }

    double entry;
    int workOps = 0;
    double g54OffsetX = 0.0;
};

} // namespace

TEST_F(MachineConfigTest, TransformationNodesAreSavedWhereTheirKeysBelong)
{
    AssignAxes({1, 0, 0, 0, 0, 0, 0, 0, 0});
    TheMachineConfig.SetTransforms(std::make_unique<FakeTransforms>(0.998));
    OpenTable();
    // The table starts without these keys, so the order in which saving adds them is the order
    // checked below.
    TheMachineConfig.SaveAxes(table);
    TheMachineConfig.SaveOffsets(table);
    // The compensation matrix closes the axis keys; the work transformations stand
    // between the offsets and the park position.
    EXPECT_EQ(table.FindKey("G53TransOpMatrix_00"), table.FindKey("WheelFilterTime") + 1);
    // The nine axes are numbered 00 to 08, so OffsetG92_08 is the last offset key.
    EXPECT_EQ(table.FindKey("G54TransNumOps"), table.FindKey("OffsetG92_08") + 1);
    EXPECT_EQ(table.FindKey("ParkPos_00"), table.FindKey("G54TransNumOps") + 1);

    // The table now differs from what the nodes hold, so a load that skipped them would leave
    // 0.998 and 0 behind.
    SetParaDouble(table, "G53TransOpMatrix_00", 1.002);
    SetParaInt(table, "G54TransNumOps", 2);
    SetParaDouble(table, "OffsetG54_00", 33.0);
    TheMachineConfig.LoadAxes(table);
    TheMachineConfig.LoadOffsets(table);
    const auto* nodes = static_cast<FakeTransforms*>(TheMachineConfig.GetTransforms());
    // Read by LoadAxes, while the two values below come from LoadOffsets.
    EXPECT_EQ(nodes->entry, 1.002);
    EXPECT_EQ(nodes->workOps, 2);
    EXPECT_EQ(nodes->g54OffsetX, 33.0) << "the work transformations see the offsets just loaded";
}

TEST_F(MachineConfigTest, AssignmentKeepsTheTransformationNodesACopyClonesThem)
{
    TheMachineConfig.SetTransforms(std::make_unique<FakeTransforms>(1.0));
    // Kept as a plain pointer to compare with later; it stays usable because assigning to
    // TheMachineConfig does not replace its nodes.
    ConfigTransforms* const live = TheMachineConfig.GetTransforms();

    MachineConfig copy; // as the configuration dialog makes it
    // The target has no nodes yet, so assignment gives it a clone; a target that has nodes keeps
    // them and takes over their contents, as the assignment back shows.
    copy = TheMachineConfig;
    ASSERT_NE(copy.GetTransforms(), nullptr);
    EXPECT_NE(copy.GetTransforms(), live);
    copy.Axes[2].Backlash = 0.05;
    // Changes the clone alone. The 0.5 reaches the live nodes only with the assignment below.
    static_cast<FakeTransforms*>(copy.GetTransforms())->entry = 0.5;

    TheMachineConfig = copy;
    EXPECT_EQ(TheMachineConfig.GetTransforms(), live) << "views may hold the nodes as parents";
    EXPECT_EQ(static_cast<FakeTransforms*>(live)->entry, 0.5);
    EXPECT_EQ(TheMachineConfig.Axes[2].Backlash, 0.05);

    // Copy construction has no earlier nodes to keep, so it clones, and the clone carries the 0.5
    // along.
    const MachineConfig clone(TheMachineConfig);
    EXPECT_NE(clone.GetTransforms(), live);
    EXPECT_EQ(static_cast<FakeTransforms*>(clone.GetTransforms())->entry, 0.5);
}

TEST_F(MachineConfigTest, WithoutTransformationNodesTheirKeysPassThroughUnchanged)
{
    const std::string bytes = "G53TransNumOps=1\r\nG53TransOpType_00=3\r\nG54TransOffs_00=4.5\r\nSafeZLevel=2.0\r\n";
    OpenTable(bytes);
    TheMachineConfig.LoadAxes(table);
    TheMachineConfig.LoadOffsets(table);
    TheMachineConfig.SaveAxes(table);
    TheMachineConfig.SaveOffsets(table);
    const std::string saved = SavedTable();
    // Only the beginning is compared, because saving adds the keys that the table did not hold.
    // SafeZLevel is loaded and written again, so its text must come out the same as well.
    EXPECT_EQ(saved.substr(0, bytes.size()), bytes);
}

// An axis that homes on a switch with a tolerance homing cannot work with is told when the
// file is read, with the value kept as stored; an axis without a switch needs none.
TEST_F(MachineConfigTest, AHomeSwitchToleranceOutsideItsRangeIsToldAtLoad)
{
    // X has a switch but no tolerance, so its 0 is reported. Y stands exactly on the lower bound
    // of 0.01, which is still allowed. Z is above 100 with 100.5. The axis at index 3 has no
    // switch and needs no tolerance, and the one at index 5 has a tolerance but no switch mode.
    const std::vector<std::string> notices =
        TheMachineConfig.LoadAxes(OpenTable("HomeSwitchMode_00=1\r\nHomeSwitchMode_01=2\r\nRefTolerance_01=0.01\r\n"
                                            "HomeSwitchMode_02=4\r\nRefTolerance_02=100.5\r\n"
                                            "HomeSwitchMode_03=0\r\nRefTolerance_05=2\r\n"));
    // Comparing the whole list also fixes the order by axis and the absence of further notices.
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "Axis X homes on a switch with a home switch tolerance of 0.0, outside 0.01 to 100.0. "
                           "Set \"Home Switch Tolerance\" in the configuration of the axes before homing.",
                           "Axis Z homes on a switch with a home switch tolerance of 100.5, outside 0.01 to 100.0. "
                           "Set \"Home Switch Tolerance\" in the configuration of the axes before homing."}));
    // A value out of range is reported but not moved to a bound, unlike the axis limits above.
    EXPECT_EQ(TheMachineConfig.Axes[0].RefTolerance, 0.0);
    EXPECT_EQ(TheMachineConfig.Axes[2].RefTolerance, 100.5);
}
