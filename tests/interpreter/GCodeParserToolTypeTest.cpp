// The interpreter follows the tool-type rules of the machine model (machine/ToolTypes.h)
// for every type: which tools the automatic Z retract at the program end leaves alone,
// and which make the tool of a knife cutter tangential.

#include "MCodeFixture.h"

#include "core/MachineTypes.h"
#include "machine/MachineState.h"
#include "machine/ToolTypes.h"

namespace {

class ToolTypeRules : public MCodeTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        MCodeTest::SetUp();
        TheGeneralConfig.ToolChangeMode = 1;
        TheGeneralConfig.MachineType = MachineTypeKnifeCutter;
        TheGeneralConfig.RetractZ = true;
        TheGeneralConfig.SpindleOff = false;
        TheGeneralConfig.CoolantOff = false;
        ToolRecord tool = Tool(1, 1);
        tool.type = GetParam();
        GlobalToolTable.InsertOrReplace(tool);
        // The end macro sees in #0 what the end of the program asks of it: 1 is the retract.
        WriteMacro("PrgEnd.txt", "%\nSimulation\n#150=#0\n");
    }
    void TearDown() override
    {
        SetTangentialTool(false);
        MCodeTest::TearDown();
    }
};

TEST_P(ToolTypeRules, SelectionAndProgramEndFollowTheTypeRules)
{
    const int type = GetParam();
    ASSERT_EQ(Run("%\nM6 T1\n").code, 0);
    EXPECT_EQ(IsTangentialTool(), IsTangentialTool(MachineTypeKnifeCutter, type)) << GetToolTypeName(type);
    EXPECT_EQ(static_cast<int>(Var(150)) & 1, IsNoRetractToolType(type) ? 0 : 1) << GetToolTypeName(type);
}

INSTANTIATE_TEST_SUITE_P(EveryType, ToolTypeRules, testing::Range(0, NumToolTypes));

} // namespace
