/*
 * Checks a machine view on a fresh data root: how it converts between program and machine
 * coordinates as work offsets, tools and surface mapping change, and what survives files, copies
 * and shutdown. The tests work on the fixture's real view or on a view of their own, and both
 * share the nodes of the one global configuration, so a change to a global node is seen by each
 * view using it. A tool table and a surface stand in for the real ones and are registered by
 * pointer; the fixture drops them before each test and after it. Expected limits come from the
 * fixture's formula, minus 100 minus axis to 500 plus axis, so no two axes have the same range.
 */
#include "machine/MachineState.h"

#include "MachineStateFixture.h"

#include "AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// A tool table of a few tools, answering as the real one does.
class FakeTools : public ToolOffsetLookup {
public:
    // The key of the table holds the number and place, so an entry carries just the answer. In
    // these tests a lengthAxis of 0 stands for Z and 3 for W, so it is not an index into an
    // AxisVector.
    struct Tool {
        Point3D offset;
        int lengthAxis;
    };
    bool FindToolOffset(int number, int place, Point3D& offset, int& lengthAxis) const override
    {
        // Number and place must both match: tool 7 at place 2 is not found when asked for at place
        // 3.
        const auto it = tools.find({number, place});
        // On a miss the two output arguments keep whatever the caller had in them, so only the
        // return value tells whether they mean anything.
        if (it == tools.end()) return false;
        offset = it->second.offset;
        lengthAxis = it->second.lengthAxis;
        return true;
    }
    std::map<std::pair<int, int>, Tool> tools;
};

// A surface with the same height error everywhere, so a test can add the correction by hand: a
// machine Z of 5 becomes 5.25 while it is enabled.
class FlatSurface : public SurfaceCorrection {
public:
    void Enable(bool on) override { enabled = on; }
    bool IsEnabled() const override { return enabled; }
    double GetZCorrection(double, double) const override { return enabled ? 0.25 : 0.0; }
    // Public so that a test can check whether the view has switched the surface off, without going
    // through the view.
    bool enabled = false;
};

// Reads variables 900 to 908, where the view mirrors its work offset, one per axis in axis order:
// 902 is Z and 908 is W.
std::vector<double> OffsetVars(MachineState& view)
{
    std::vector<double> values;
    for (int n = 900; n <= 908; ++n) values.push_back(view.GetVar(n));
    return values;
}

// Seconds of the test clock. It has namespace scope so that the clock lambda can read it without a
// capture and it outlives the test body.
std::atomic<int64_t> fakeNow{0};

} // namespace

// A view begins in G53 with no tool offset and with soft limits on. In G53 it converts through the
// machine frame of the configuration, not through a node of its own.
TEST_F(MachineStateTest, ANewViewStartsInMachineCoordinatesWithItsOwnNodes)
{
    EXPECT_EQ(RealState->GetName(), "Real");
    EXPECT_EQ(SimState->GetName(), "Sim");
    EXPECT_EQ(ActiveMachineState.load(), RealState);

    MachineState view("Test");
    EXPECT_EQ(view.GetCurrTransNum(), 0);
    EXPECT_TRUE(view.GetGlobalTrans());
    EXPECT_TRUE(view.GetSoftLimitsOn());
    EXPECT_FALSE(view.IsToolOffsetOn());
    EXPECT_EQ(view.GetToolOffsetAxis(), 2);
    EXPECT_EQ(view.GetFlags(), 0u);
    EXPECT_EQ(&view.GetCurrentTransformation(), &ConfigNodes().MachineFrame());
    const int first = view.GetOwnTransformation(0).GetTag();
    // Tags grow from view to view: the lowest tag of the new view lies above the highest of the
    // simulated one, so a tag identifies one node across views.
    EXPECT_GT(first, SimState->GetOwnTransformation(5).GetTag());
    for (int i = 0; i < MachineState::NumOwnTransformations; ++i) {
        EXPECT_EQ(view.GetOwnTransformation(i).GetTag(), first + i);
        // The own nodes count from 0 and the work offsets from 1, so own node 0 hangs below G54
        // and own node 5 below G59.
        EXPECT_EQ(view.GetOwnTransformation(i).GetParent(), &ConfigNodes().Work(i + 1));
    }
}

// When the offset, the set or the tool changes, the axes have not moved. The view must therefore
// recompute its program position so that it still gives the same machine position.
TEST_F(MachineStateTest, AWorkOffsetChangeKeepsTheMachinePosition)
{
    TheMachineConfig.WorkOffsets[0] = Axes({10, 20, 5});
    TheMachineConfig.WorkOffsets[1] = Axes({-50, 30, 0, 0, 0, 0, 0, 0, 7});
    // The own set of G54 rotated and scaled about a point away from the origin.
    auto ownSetTurned = [](MachineState& view) {
        // Selects the view's own set and clears it, so the rotation and scaling below do not touch
        // the global nodes that the other cases use.
        view.SetCurrTransLevel(false, true);
        view.SetCurrOffsetFromFile(1);
        view.GetCurrentTransformation().AddRotation(2, 30.0, Point3D(5, 5, 0));
        ASSERT_TRUE(view.GetCurrentTransformation().SetScaling(2, 2, 2, Point3D(1, 0, 0)));
        // The node was edited directly and not through the view, so the current set is selected
        // again before a position is set in it.
        view.SelectCurrTrans();
    };
    // One change under test: prepare brings a new view into the starting state, and change is the
    // single step that must not move the machine.
    struct Case {
        const char* what;
        std::function<void(MachineState&)> prepare;
        std::function<void(MachineState&)> change;
    };
    const Case cases[] = {
        {"new offset for G54", [](MachineState& v) { v.SetCurrOffsetFromFile(1); },
         [](MachineState& v) { v.SetCurrOffsetVec(Axes({100, 50, -5})); }},
        {"G54 to G55", [](MachineState& v) { v.SetCurrOffsetFromFile(1); },
         [](MachineState& v) { v.SetCurrOffsetFromFile(2); }},
        {"G55 to G53", [](MachineState& v) { v.SetCurrOffsetFromFile(2); },
         [](MachineState& v) { v.SetCurrOffsetFromFile(0); }},
        {"new offset for a turned own set", ownSetTurned,
         [](MachineState& v) { v.SetCurrOffsetGlobal(Axes({1, 2, 3, 4})); }},
        {"turned own set to the global set", ownSetTurned,
         [](MachineState& v) { v.SetCurrTransLevel(true, false); }},
        {"global set to a cleared own set", [](MachineState& v) { v.SetCurrOffsetFromFile(2); },
         [](MachineState& v) { v.SetCurrTransLevel(false, true); }},
        {"longer tool under G43",
         [](MachineState& v) {
             // The flag is set before the offset is selected and the tool is chosen, so both
             // happen under G43.
             v.SetFlag(ToolLengthOffsetFlag);
             v.SetCurrOffsetFromFile(1);
             v.SetCurrTool(1, 0, 25.0);
         },
         [](MachineState& v) { v.SetCurrTool(2, 0, 40.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineState view("Test");
        c.prepare(view);
        // The position is set after prepare, because it is a program position and belongs to the
        // set selected by then. The nine values are nonzero and the rotary and extra axes are
        // filled too, so an axis left out of the conversion can show.
        view.SetPosition(Axes({12, -3, 4, 1, 2, 3, 4, 5, 6}));
        const AxisVector machine = MachinePosition(view);
        c.change(view);
        // The tolerance leaves room for rounding, since some cases go forth and back through a 30
        // degree rotation and a scaling.
        ExpectNear(MachinePosition(view), machine, 1e-9);
    }

    // The same rule with its numbers: G54 goes from 10, 20, 5 to 100, 50, -5, a change of 90, 30,
    // -10. The program position moves the opposite way, from 12, -3, 4 to -78, -33, 14.
    MachineState view("Test");
    view.SetCurrOffsetFromFile(1);
    view.SetPosition(Axes({12, -3, 4}));
    view.SetCurrOffsetVec(Axes({100, 50, -5}));
    ExpectNear(view.GetPosition(), Axes({12 - 90, -3 - 30, 4 + 10}), 1e-12);
}

// After the change to the global set the view converts through the configuration's own G56 node,
// and the total offset of its own G56 node agrees with that parent instead of the 1, 1, 1 given
// before.
TEST_F(MachineStateTest, SwitchingFromTheOwnToTheGlobalSetContinuesTheOwnSetThere)
{
    TheMachineConfig.WorkOffsets[2] = Axes({7, 8, 9});
    MachineState view("Test");
    view.SetCurrTransLevel(false, true);
    view.SetCurrOffsetFromFile(3);
    view.SetCurrOffsetVec(Axes({1, 1, 1}));
    ConfigNodes().Work(3).SetOffset(Axes({7, 8, 9}));

    view.SetCurrTransLevel(true, false);
    EXPECT_EQ(&view.GetCurrentTransformation(), &ConfigNodes().Work(3));
    ExpectNear(view.GetOwnTransformation(2).GetTotalOffset(), Axes({7, 8, 9}), 1e-12);
}

// Selecting an offset has side effects beyond the conversion: the mirror variables, the tool
// offset switch, the mapped flag and the surface object must follow it. Going back to G53 has to
// undo each of them.
TEST_F(MachineStateTest, SelectingAWorkOffsetMirrorsItAndSwitchesToolOffsetAndMap)
{
    FlatSurface surface;
    SetSurfaceCorrection(&surface);
    TheMachineConfig.WorkOffsets[0] = Axes({10, 20, 5, 0, 0, 0, 0, 0, 1});
    RealState->SetCurrOffsetFromFile(1);
    RealState->SetSurfaceMapping(true);
    // Mapping is kept per work offset in the configuration, so switching it on through the view
    // marks G54.
    EXPECT_TRUE(ConfigNodes().GetSurfaceMapping(1));
    RealState->UpdateOffset();
    // With a program position of zero the machine position is just the offset plus the surface
    // correction, which makes Z 5 + 0.25 = 5.25.
    RealState->SetPosition(AxisVector());

    EXPECT_EQ(OffsetVars(*RealState), (std::vector<double>{10, 20, 5, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(RealState->GetVar(909), 1.0);
    EXPECT_TRUE(RealState->IsToolOffsetOn());
    EXPECT_TRUE(RealState->TestFlag(MappedFlag));
    EXPECT_TRUE(RealState->TransformationIsActive());
    ExpectNear(MachinePosition(*RealState), Axes({10, 20, 5.25, 0, 0, 0, 0, 0, 1}), 1e-12);

    RealState->SetCurrOffsetFromFile(0);
    EXPECT_EQ(OffsetVars(*RealState), std::vector<double>(9, 0.0));
    EXPECT_EQ(RealState->GetVar(909), 0.0);
    EXPECT_FALSE(RealState->IsToolOffsetOn());
    EXPECT_FALSE(RealState->TestFlag(MappedFlag));
    EXPECT_FALSE(surface.enabled);
    EXPECT_EQ(&RealState->GetCurrentTransformation(), &ConfigNodes().MachineFrame());
}

// The offset in use under G43 contains the tool length, but the variables, the configuration and
// the file must hold it without. Otherwise the length would be added again at each selection.
TEST_F(MachineStateTest, UnderG43TheToolLengthStaysOutOfTheStoredOffset)
{
    RealState->SetFlag(ToolLengthOffsetFlag);
    RealState->SetCurrTool(4, 0, 10.0);
    RealState->SetCurrOffsetFromFile(1);
    RealState->SetCurrOffsetGlobal(Axes({1, 2, 15}));
    // 15 in use minus the tool length of 10 leaves 5 for the Z variable.
    EXPECT_EQ(RealState->GetVar(902), 5.0);
    // The bit position is the work offset number, so G54 is bit 1, not bit 0.
    EXPECT_EQ(RealState->GetOffsetChangedMask(), 1u << 1);

    ASSERT_TRUE(RealState->PutCurrOffsetToFile());
    EXPECT_EQ(AxisVector(TheMachineConfig.WorkOffsets[0])[2], 5.0);
    double stored = 0.0;
    ASSERT_TRUE(GetParaDoubleAt(ParameterTableFile, "OffsetG54", 2, stored));
    EXPECT_EQ(stored, 5.0);
    // The save has already reached the file, with no change left pending.
    EXPECT_FALSE(ParameterTableFile.IsModified());

    // Leaving G54 and returning builds the offset anew from the stored value: 5 + 10 = 15. A
    // stored 15 would give 25 here.
    RealState->SetCurrOffsetFromFile(0);
    RealState->SetCurrOffsetFromFile(1);
    EXPECT_EQ(RealState->GetCurrentTransformation().GetTotalOffset()[2], 15.0);
}

// Variable 909 holds the selected offset as a double and can contain anything. Converting NaN or
// 1e20 to int is undefined in C++, so the range has to be checked on the double; 3.7 is cut to 3
// and 6 is the last valid number.
TEST_F(MachineStateTest, AStoredWorkOffsetNumberOutsideTheRangeSelectsG53)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double stored;
        int selected;
    };
    for (const Case& c : {Case{9, 0}, Case{-1, 0}, Case{nan, 0}, Case{1e20, 0}, Case{3.7, 3}, Case{6, 6}}) {
        SCOPED_TRACE(c.stored);
        // Starting from G55 shows that the result 0 comes from the load and is not just what was
        // selected before.
        RealState->SetCurrOffsetFromFile(2);
        RealState->SetVar(909, c.stored);
        RealState->LoadStateFromVarFile();
        EXPECT_EQ(RealState->GetCurrTransNum(), c.selected);
        // The variable is corrected as well, so a bad number does not stay to be loaded again.
        EXPECT_EQ(RealState->GetVar(909), c.selected);
    }
}

// Saves a state, restarts and compares. The restart builds new views and empties the work offsets,
// so the offsets and the tool found afterwards have come from the files.
TEST_F(MachineStateTest, TheMachineStatePersistsThroughTheFiles)
{
    FakeTools tools;
    tools.tools[{7, 2}] = {Point3D(0.5, -0.5, 2.0), 0};
    SetToolOffsetLookup(&tools);
    TheMachineConfig.WorkOffsets[1] = Axes({1, 2, 3, 0, 0, 0, 0, 0, 4});
    const AxisVector g92 = Axes({0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5});
    TheMachineConfig.WorkOffsets[MachineConfig::G92Offset] = g92;
    RealState->SetCurrTool(7, 2, 12.5);
    RealState->SetCurrOffsetFromFile(2);
    RealState->SetVar(928, 100.0); // the tool has a life, so its run time is kept
    SetRunTimeBase(33.25);
    ASSERT_TRUE(RealState->PutCurrOffsetToFile());
    ASSERT_TRUE(RealState->StoreStateVars());

    Restart();

    EXPECT_EQ(RealState->GetCurrTransNum(), 2);
    EXPECT_EQ(RealState->GetCurrTool(), 7);
    EXPECT_EQ(RealState->GetCurrToolPlace(), 2);
    EXPECT_EQ(RealState->GetCurrToolLength(), 12.5);
    EXPECT_EQ(RealState->GetLetterVar('T'), 7.0);
    // The files keep the tool number and place; the offset itself is looked up again, in the tool
    // table that stays registered over the restart.
    EXPECT_TRUE(RealState->IsToolOffsetOn());
    EXPECT_EQ(RealState->GetToolOffset().x, 0.5);
    ExpectNear(TheMachineConfig.WorkOffsets[MachineConfig::G92Offset], g92, 0.0);
    EXPECT_EQ(OffsetVars(*RealState), (std::vector<double>{1, 2, 3, 0, 0, 0, 0, 0, 4}));
    ExpectNear(RealState->GetCurrentTransformation().GetTotalOffset(), Axes({1, 2, 3, 0, 0, 0, 0, 0, 4}), 0.0);
    EXPECT_EQ(GetRunTime(), 33.25);
    EXPECT_EQ(RealState->GetVar(929), 33.25);
}

// A tool whose length lies along another axis makes Z and that axis trade places, for the limits
// and for positions alike. The tool offset is then added to the limits of X, Y and Z, but not to
// those of the partner axis.
TEST_F(MachineStateTest, AToolOnAnotherAxisExchangesTheLimitsOfZAndThatAxis)
{
    FakeTools tools;
    tools.tools[{3, 1}] = {Point3D(1, 2, 3), 3};  // length on W (axis 8)
    tools.tools[{4, 1}] = {Point3D(1, 2, 3), 0};  // length on Z
    SetToolOffsetLookup(&tools);
    RealState->SetCurrOffsetFromFile(1);

    struct Case {
        int tool;
        int axis;
        double lower, upper;
    };
    // The plain ranges are -102 to 502 for Z and -108 to 508 for W. Tool 3 gives Z -105 to 511 and
    // W -102 to 502; tool 4 has its length on Z, so nothing is exchanged and Z gets -99 to 505.
    const Case cases[] = {
        {3, 2, -108 + 3, 508 + 3},  // Z takes the range of W, plus the tool's Z offset
        {3, 8, -102, 502},          // W takes the range of Z
        {3, 0, -100 + 1, 500 + 1},
        {3, 4, -104, 504},
        {4, 2, -102 + 3, 502 + 3},
        {4, 8, -108, 508},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << " axis " << c.axis);
        RealState->SetCurrTool(c.tool, 1, 0.0);
        RealState->UpdateToolOffset();
        EXPECT_EQ(RealState->GetLowerLimit(c.axis), c.lower);
        EXPECT_EQ(RealState->GetUpperLimit(c.axis), c.upper);
        // Far above each range, so fitting must bring it down to exactly the upper limit.
        double value = 1e6;
        RealState->FitAxisToLimits(c.axis, value);
        EXPECT_EQ(value, c.upper);
    }

    RealState->SetCurrTool(3, 1, 0.0);
    RealState->UpdateToolOffset();
    const AxisVector v = Axes({10, 20, 30, 0, 0, 0, 0, 0, 40});
    AxisVector moved = v;
    RealState->RemoveToolOffset(moved);
    // X is 10 - 1 = 9 and Y is 20 - 2 = 18. Z less its offset, 30 - 3 = 27, lands on W, while the
    // 40 of W goes to Z unchanged. Adding must reverse both the subtraction and the exchange.
    ExpectNear(moved, Axes({9, 18, 40, 0, 0, 0, 0, 0, 27}), 0.0);
    RealState->AddToolOffset(moved);
    ExpectNear(moved, v, 0.0);

    // Without a work offset the tool offset is off and the limits are plain.
    RealState->SetCurrOffsetFromFile(0);
    RealState->UpdateToolOffset();
    EXPECT_EQ(RealState->GetLowerLimit(2), -102);
    moved = v;
    RealState->RemoveToolOffset(moved);
    ExpectNear(moved, v, 0.0);
}

// The level is a program height, but the limits are in machine coordinates, so with a Z offset of
// 100 the program may go from -202 to 402.
TEST_F(MachineStateTest, TheSafeZLevelIsAProgramHeightWithinTheLimits)
{
    TheMachineConfig.WorkOffsets[0] = Axes({0, 0, 100});
    RealState->SetCurrOffsetFromFile(1);
    struct Case {
        double safeZ;
        double lift;
    };
    // 50 is machine 150 and fits. 450 would be machine 550, above 502, so the lift is 502 - 100 =
    // 402. -300 would be machine -200, below -102, so it is -102 - 100 = -202.
    for (const Case& c : {Case{50, 50}, Case{450, 402}, Case{-300, -202}}) {
        TheMachineConfig.SafeZLevel = c.safeZ;
        EXPECT_EQ(RealState->GetZLiftWithinLimits(), c.lift) << c.safeZ;
    }
}

// Copy makes a new view from a source, while Merge brings a source's state into a view that keeps
// some things of its own. The two views are given different values where it matters, so the table
// shows which side each field came from.
TEST_F(MachineStateTest, CopyAndMergeTakeWhatTheirRulesSay)
{
    FakeTools tools;
    tools.tools[{7, 3}] = {Point3D(1, 2, 3), 2};
    SetToolOffsetLookup(&tools);
    TheMachineConfig.WorkOffsets[1] = Axes({5, 6, 7});

    MachineState source("Src");
    source.SetCurrTransLevel(false, true);
    source.SetCurrOffsetFromFile(2);
    source.GetCurrentTransformation().AddRotation(2, 45.0, Point3D());
    source.SelectCurrTrans();
    source.SetCurrOffsetGlobal(Axes({8, 9, 10}));
    source.SetCurrTool(7, 3, 12.5);
    source.UpdateToolOffset();
    source.SetPosition(Axes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    source.SetMotionStart(Point3D(4, 5, 6), 3);
    source.SetMachineEnd(Axes({9, 8, 7}));
    source.SetFlag(SpindleCwFlag);
    source.SetFlag(HomedFlag);
    source.SetCurrLine(42);
    source.SetBacklashSigns(0x1a);
    source.SetOffsetsDirty();
    source.SetSoftLimitsOn(false);
    source.SetVar(1, 11.0);
    source.SetVar(500, 55.0);

    MachineState target("Target");
    target.SetCurrLine(7);
    target.SetBacklashSigns(0x3);
    target.SetSoftLimitsOn(false);
    // G57 is altered in the target and G55 in the source, so the merged change mask must show
    // both: 16 + 4 = 20.
    target.SetCurrOffsetFromFile(4);
    target.SetCurrOffsetGlobal(Axes({0, 0, 1}));
    target.SetVar(1, 99.0);

    // The copy is made before the merge and belongs to the test; the suffix is appended to the
    // source's name.
    const std::unique_ptr<MachineState> copy = MachineState::Copy(source, ".temp");
    target.Merge(source);

    using Read = std::function<std::string(MachineState&)>;
    // Turns each value into the text that the test library prints for it, so that fields of
    // different types fit into one table of strings.
    auto text = [](auto value) { return testing::PrintToString(value); };
    struct Field {
        const char* name;
        Read read;
        std::string copied; // what the copy holds
        // Empty where the table has no fixed expectation; the position is checked further down in
        // machine coordinates instead.
        std::string merged; // what the merged target holds
    };
    // Backlash signs are replaced, not combined: 0x1a is 26, and joined with the target's 0x3 it
    // would be 27. The current line and variable 1 stay the target's, but variable 500 is taken
    // over. The copy has its soft limits on although the source has them off.
    const Field fields[] = {
        {"name", [](MachineState& v) { return v.GetName(); }, "Src.temp", "Target"},
        {"position", [&](MachineState& v) { return text(v.GetPosition().values); }, text(source.GetPosition().values), ""},
        {"motion start", [&](MachineState& v) { return text(std::vector{v.GetMotionStart().x, v.GetMotionStart().z}); },
         "{ 4, 6 }", "{ 4, 6 }"},
        {"motion tag", [&](MachineState& v) { return text(v.GetMotionTag()); }, "3", "3"},
        {"machine end", [&](MachineState& v) { return text(v.GetMachineEnd()[0]); }, "9", "9"},
        // The merged view works in the global set, which does not rotate.
        {"flags", [&](MachineState& v) { return text(v.GetFlags()); }, text(source.GetFlags()),
         text(source.GetFlags() & ~(1u << RotatedFlag))},
        {"work offset", [&](MachineState& v) { return text(v.GetCurrTransNum()); }, "2", "2"},
        {"own set", [&](MachineState& v) { return text(v.GetGlobalTrans()); }, "false", "true"},
        {"tool", [&](MachineState& v) { return text(std::vector{v.GetCurrTool(), v.GetCurrToolPlace()}); }, "{ 7, 3 }",
         "{ 7, 3 }"},
        {"tool length", [&](MachineState& v) { return text(v.GetCurrToolLength()); }, "12.5", "12.5"},
        {"tool offset", [&](MachineState& v) { return text(std::vector{v.IsToolOffsetOn() ? 1.0 : 0.0, v.GetToolOffset().y}); },
         "{ 1, 2 }", "{ 1, 2 }"},
        {"current line", [&](MachineState& v) { return text(v.GetCurrLine()); }, "42", "7"},
        {"backlash signs", [&](MachineState& v) { return text(v.GetBacklashSigns()); }, "26", "26"},
        {"changed offsets", [&](MachineState& v) { return text(v.GetOffsetChangedMask()); }, "4", "20"},
        {"offsets dirty", [&](MachineState& v) { return text(v.GetOffsetsDirty()); }, "true", "true"},
        {"soft limits", [&](MachineState& v) { return text(v.GetSoftLimitsOn()); }, "true", "false"},
        {"local variable", [&](MachineState& v) { return text(v.GetVar(1)); }, "11", "99"},
        {"stored variable", [&](MachineState& v) { return text(v.GetVar(500)); }, "55", "55"},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(f.read(*copy), f.copied) << f.name << " of the copy";
        if (!f.merged.empty()) {
            EXPECT_EQ(f.read(target), f.merged) << f.name << " of the merged view";
        }
    }

    // The copy converts through its own node, equal to the source's; the merged view keeps
    // its choice of the global set, so its program position differs but not its machine
    // position.
    EXPECT_EQ(&copy->GetCurrentTransformation(), &copy->GetOwnTransformation(1));
    // Equal contents do not mean the same node: the copy has its own tag, so the two can be told
    // apart.
    EXPECT_NE(copy->GetOwnTransformation(1).GetTag(), source.GetOwnTransformation(1).GetTag());
    EXPECT_TRUE(copy->TestFlag(RotatedFlag));
    ExpectNear(MachinePosition(*copy), MachinePosition(source), 1e-12);
    EXPECT_EQ(&target.GetCurrentTransformation(), &ConfigNodes().Work(2));
    ExpectNear(MachinePosition(target), MachinePosition(source), 1e-9);
    const int targetTag = target.GetOwnTransformation(1).GetTag();
    EXPECT_NE(targetTag, source.GetOwnTransformation(1).GetTag());
    // The source's rotation reaches the target's own G55 node even though the target works in the
    // global set and does not use that node now.
    EXPECT_NEAR(target.GetOwnTransformation(1).GetOwnAngle(), 45.0, 1e-12);
}

// Each broken call is captured as a report and must leave the state as it was. The valid selection
// of G54 in between is needed for the last one, which requires an active transformation.
TEST_F(MachineStateTest, BrokenPreconditionsAreReportedAndChangeNothing)
{
    AssertCapture asserts;
    RealState->SetPosition(Axes({1, 2, 3}));
    // The view is still in G53 here, whose frame is the machine's zero and cannot be given an
    // offset.
    RealState->SetCurrOffsetVec(Axes({10, 10, 10}));
    RealState->SetCurrTransNum(7);
    RealState->SetCurrOffsetFromFile(-1);
    RealState->SetCurrOffsetFromFile(1);
    RealState->GetCurrentTransformation().AddRotation(2, 10.0, Point3D());
    // Reading a single axis offset is only allowed while no transformation is active, and the
    // rotation just added makes one active.
    RealState->GetCurrAxisOffset(0);

    EXPECT_EQ(RealState->GetCurrTransNum(), 1);
    EXPECT_EQ(ConfigNodes().MachineFrame().GetTotalOffset(), AxisVector());
    std::vector<std::string> messages;
    for (const auto& report : asserts.Reports()) messages.push_back(report.message);
    // The reports come in the order of the calls, and their texts are compared exactly, so
    // rewording one of these assertions means changing this list too.
    EXPECT_EQ(messages, (std::vector<std::string>{"G53 must not be altered", "index >= 0 && index <= 6",
                                                  "index >= 0 && index <= 6", "!TransformationIsActive ()"}));
}

// Run time is in minutes while the clock gives seconds, and time counts only while variable 928 of
// the active view is above zero.
TEST_F(MachineStateTest, TheRunTimeCountsWholeSecondsOnlyForAToolWithALife)
{
    SetRunTimeClock([] { return fakeNow.load(); });
    fakeNow = 1000;
    SetRunTimeBase(10.0);
    StartRunTimer();
    fakeNow = 1000 + 150;
    EXPECT_EQ(GetRunTime(), 10.0); // #928 is 0

    RealState->SetVar(928, 60.0);
    // 150 seconds are 2.5 minutes, on top of the base of 10. The time already running counts as
    // soon as the tool has a life.
    EXPECT_EQ(GetRunTime(), 12.5);
    EXPECT_EQ(RealState->GetVar(929), 12.5);
    // The 60 was set in the real view only, so with the simulated one active just the base is
    // left.
    ActiveMachineState = SimState; // only the active view's tool counts
    EXPECT_EQ(GetRunTime(), 10.0);
    ActiveMachineState = RealState;

    StopRunTimer();
    // Ten more minutes pass on the clock after the stop and must not be added.
    fakeNow += 600;
    EXPECT_EQ(GetRunTime(), 12.5);
}

// Shutdown must save and close the files even while a copied view still exists. The fixture's
// teardown calls it once more afterwards, so it also has to cope with being called when the views
// are already gone.
TEST_F(MachineStateTest, ShutDownClosesAndSavesTheParameterFilesWhateverViewsAreLeft)
{
    for (const bool leftover : {false, true}) {
        SCOPED_TRACE(leftover);
        // The first pass has shut everything down, so the second has to start the program state
        // again.
        if (!RealState) {
            OpenParameterFiles();
            InitMachineStates();
        }
        // The text differs between the passes, so the file written by the first cannot satisfy the
        // check of the second.
        SetParaText(GuiSettingsFile, "Leftover", leftover ? "yes" : "no");
        std::unique_ptr<MachineState> copy;
        if (leftover) copy = MachineState::Copy(*RealState, ".parser");

        ShutDownMachineStates();

        EXPECT_EQ(RealState, nullptr);
        EXPECT_EQ(SimState, nullptr);
        EXPECT_EQ(ActiveMachineState.load(), nullptr);
        EXPECT_FALSE(GuiSettingsFile.IsOpened());
        EXPECT_NE(root_.Read("GuiSettings.txt").find(leftover ? "Leftover=yes" : "Leftover=no"), std::string::npos);
        copy.reset(); // the views left later end without touching the closed files
    }
}

// Saves rotations and compensation, wipes the nodes and loads them back, then checks that copying
// and assigning a configuration treat its nodes differently.
TEST_F(MachineStateTest, TheConfigurationKeepsItsWorkTransformationsInItsFile)
{
    ConfigTransformSet& nodes = ConfigNodes();
    TheMachineConfig.WorkOffsets[3] = Axes({4, 5, 6});
    nodes.Work(4).AddRotation(2, 15.0, Point3D(1, 1, 0));
    ASSERT_TRUE(nodes.Compensation().SetMatrixElement({1, 0.001, 0, 0, 1, 0, 0, 0, 1}));
    TheMachineConfig.SaveOffsets(ParameterTableFile);
    TheMachineConfig.SaveAxes(ParameterTableFile);
    int count = 0;
    // The file stores the rotation as a list of operations, and G57 has had a single one added.
    ASSERT_TRUE(GetParaInt(ParameterTableFile, "G57TransNumOps", count));
    EXPECT_EQ(count, 1);
    SetParaDoubleAt(ParameterTableFile, "G53TransOffs", 0, 9.0); // never taken over

    // A copy gets nodes of its own; an assignment keeps the nodes (the views' parents).
    MachineConfig copy = TheMachineConfig;
    ASSERT_NE(copy.GetTransforms(), TheMachineConfig.GetTransforms());
    // The nodes are emptied first, so a rotation or matrix found after loading can only have been
    // read from the file.
    ResetConfigNodes();
    TheMachineConfig.LoadAxes(ParameterTableFile);
    TheMachineConfig.LoadOffsets(ParameterTableFile);

    EXPECT_NEAR(nodes.Work(4).GetOwnAngle(), 15.0, 1e-6); // nine decimals in the file
    ExpectNear(nodes.Work(4).GetTotalOffset(), Axes({4, 5, 6}), 0.0);
    EXPECT_EQ(nodes.Compensation().GetMatrixElement().GetEntry(1), 0.001);
    // Zero although a 9.0 was written into the file for G53 above.
    EXPECT_EQ(nodes.Compensation().GetTotalOffset(), AxisVector());

    // Only the copy loses its rotation. After the assignment G57 of the global configuration is
    // unrotated too, while its address is unchanged.
    GetConfigTransforms(copy).Work(4).RemoveRotations();
    TheMachineConfig = copy;
    EXPECT_EQ(&GetConfigTransforms(TheMachineConfig), &nodes);
    EXPECT_FALSE(nodes.Work(4).IsRotated());
    // The views hold plain pointers to these nodes as parents; if the assignment replaced the
    // nodes, those pointers would be left dangling.
    EXPECT_EQ(RealState->GetOwnTransformation(3).GetParent(), &nodes.Work(4));
}
