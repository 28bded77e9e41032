// The shipped machine sets in the real window, as a machinist sets up the machine: the work
// offset the set selects is the active one after the first start and after a restart, and
// the window shows it.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "app/ParameterStartup.h"

#include <wx/choice.h>

using namespace FrameIds;

namespace {

class ShippedSetsFrameTest : public MillFrameTest {
protected:
    // The offset each of the window's offset choices shows.
    std::vector<int> ShownOffsets()
    {
        std::vector<int> shown;
        for (wxWindowID id : {ID_CHOICE2, ID_CHOICE3, ID_CHOICE4})
            if (auto* choice = dynamic_cast<wxChoice*>(frame->FindWindow(id))) shown.push_back(choice->GetSelection());
        return shown;
    }
    // As the program starts again on the same data folder.
    void RestartProgram()
    {
        CloseFrame();
        Restart();
        ParseParameterFiles();
        frame = new Corvanto2Frame(nullptr);
        frame->Show();
    }
};

} // namespace

TEST_F(ShippedSetsFrameTest, TheSetsWorkOffsetIsActiveAndShownAfterTheFirstStartAndARestart)
{
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "after the first start");
        if (restarted) RestartProgram();
        ASSERT_NE(ActiveMachineState.load(), nullptr);
        EXPECT_EQ(ActiveMachineState.load()->GetCurrTransNum(), 1) << "G54";
        EXPECT_EQ(ShownOffsets(), (std::vector<int>{1, 1, 1}));
        // A move in program coordinates lands at the set's G54.
        MarkHomed();
        frame->RunMdiCommand("G90 G0 X0 Y0");
        ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
        const AxisVector at = Machine().GetCurrentPosition();
        const AxisVector g54 = TheMachineConfig.WorkOffsets[0].Get();
        EXPECT_NEAR(at[0], g54[0], 1e-6);
        EXPECT_NEAR(at[1], g54[1], 1e-6);
    }
}
