// Programs the window refuses, in the real window on the machine of the shipped "3-axis
// mill" set, and what the operator sees then: a file without its "%" line leaves nothing
// of the program before it that looks loaded and says how to mend the file; a file with
// nothing to run after its "%" line is told so and cannot be started; a program beyond the
// travel with one work offset is taken once another offset makes it fit.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "runctl/PrgExecState.h"
#include "runctlgui/TextDisplay.h"
#include "view3d/GCodeGrafic.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

using namespace FrameIds;

namespace {

class ProgramRefusalFrameTest : public MillFrameTest {
protected:
    bool Enabled(wxWindowID id)
    {
        wxWindow* button = frame->FindWindow(id);
        return button && button->IsEnabled();
    }
};

} // namespace

TEST_F(ProgramRefusalFrameTest, AFileWithoutItsPercentLineLeavesNothingOfThePreviousProgram)
{
    Load("first.nc", "%\nG54 G0 X10 Y10 Z5\nG1 Z-1 F300\nG1 X40 F600\nG0 Z5\nM30\n");
    TextDisplay* list = frame->GetCodeList();
    ASSERT_EQ(list->GetMode(), TextDisplay::ModeNormal) << MessageLines();
    ASSERT_FALSE(frame->GetView()->GetPathLists().empty());
    // A later line chosen: Run-from is offered.
    ChooseLine(3);
    ASSERT_TRUE(PumpUntil([&] { return Enabled(ID_BITMAPBUTTON5); }));

    Load("second.ngc", "G54 G0 X20 Y20 Z5\nG1 X50 F600\nM30\n");
    SaveScreenshot(frame);
    // The refused file is what the list shows, with its error; the path before is gone;
    // neither Start nor Run-from is offered.
    ASSERT_EQ(list->GetItemCount(), 3) << MessageLines();
    EXPECT_EQ(list->GetItemText(0).utf8_string(), "G54 G0 X20 Y20 Z5");
    EXPECT_EQ(list->GetMode(), TextDisplay::ModeError);
    EXPECT_TRUE(frame->GetView()->GetPathLists().empty()) << "the previous program's path is gone";
    PumpPending();
    EXPECT_FALSE(Enabled(ID_BITMAPBUTTON4)) << "Start";
    EXPECT_FALSE(Enabled(ID_BITMAPBUTTON5)) << "Run-from";
    EXPECT_TRUE(Messages("'%'-sign missing")) << MessageLines();
    EXPECT_TRUE(Messages("add that line at the top of the file")) << MessageLines();
}

// A file whose only "%" is its last line, and one with no more than comments after it:
// told at the load; neither Start, Run-from nor Rewind is offered, and no part is counted.
TEST_F(ProgramRefusalFrameTest, AProgramWithNothingToRunIsToldAtTheLoadAndNotOffered)
{
    MarkHomed();
    const double parts = ActiveMachineState.load()->GetVar(919);
    const struct {
        const char* name;
        const char* text;
    } files[] = {
        {"trailing.nc", "(a job's header)\nG0 X10 Y10\n%\n"},
        {"comments.nc", "%\n(roughing)\n\n   \n(finishing\n  left out)\n"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        Load("ready.nc", "%\nG0 X10 Y10 Z5\nM30\n");
        ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << MessageLines();
        Load(file.name, file.text);
        EXPECT_TRUE(Messages("The program has no line to run after its \"%\" line.")) << MessageLines();
        EXPECT_EQ(frame->GetExecState().GetFlags(), 0);
        PumpPending();
        EXPECT_FALSE(Enabled(ID_BITMAPBUTTON4)) << "Start";
        EXPECT_FALSE(Enabled(ID_BITMAPBUTTON5)) << "Run-from";
        EXPECT_FALSE(Enabled(ID_BITMAPBUTTON6)) << "Rewind";
        // Start by its hotkey command finds it disabled too.
        frame->ToggleStart();
        PumpUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_FALSE(Machine().IsBusy());
        EXPECT_FALSE(Messages("Completed at: ")) << MessageLines();
        EXPECT_EQ(ActiveMachineState.load()->GetVar(919), parts);
    }
    SaveScreenshot(frame);
}

TEST_F(ProgramRefusalFrameTest, AProgramMadeValidByAnotherOffsetIsTakenOnceThePreviewPasses)
{
    // Beyond X 0 and Y 0 of the machine with G54 (X 10, Y 10), inside with G55.
    TheMachineConfig.WorkOffsets[1] = Axes({250, 175, -90});
    frame->SelectOffset(1);
    Load("left.nc", "%\nG0 Z5\nG0 X-50 Y-20\nG1 Z-1 F300\nG1 X-40 F600\nG0 Z5\nM30\n");
    TextDisplay* list = frame->GetCodeList();
    ASSERT_EQ(list->GetMode(), TextDisplay::ModeError) << MessageLines();
    EXPECT_FALSE(Enabled(ID_BITMAPBUTTON4));

    frame->SelectOffset(2);
    EXPECT_EQ(list->GetMode(), TextDisplay::ModeNormal) << "the error's red line goes\n" << MessageLines();
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready);
    ASSERT_TRUE(PumpUntil([&] { return Enabled(ID_BITMAPBUTTON4); })) << "Start is offered";
    SaveScreenshot(frame);

    // And it runs to its end at G55's X -40 Y -20, where the end lifts Z to the safe level
    // (Z 10 of the program: no tool is in the spindle to keep it down).
    MarkHomed();
    UseFastClock(20);
    ASSERT_TRUE(Click(ID_BITMAPBUTTON4));
    ASSERT_TRUE(PumpUntil([&] { return Messages("Completed at: "); }, std::chrono::seconds(60))) << MessageLines();
    ExpectNear(Machine().GetCurrentPosition(), Axes({210, 155, -80}), 1e-4);
}

// A file that cannot be loaded is said not to be loaded, and why; it is not taken for a
// program without its "%" line, and nothing of it can be started.
TEST_F(ProgramRefusalFrameTest, AFileThatCannotBeLoadedIsToldNotLoadedWithItsReason)
{
    const std::string huge = (root_.Path() / "huge.nc").string();
    {
        std::ofstream create(huge);
    }
    std::filesystem::resize_file(huge, (std::uintmax_t{1} << 31) + 10); // sparse: nothing is written
    const std::string fifo = (root_.Path() / "pipe.nc").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = (root_.Path() / "gone.nc").string();
    const struct {
        std::string path;
        const char* reason;
    } files[] = {
        {huge, "it is larger than 2 GB"},
        {fifo, "it is no regular file"},
        {missing, "it cannot be opened (No such file or directory)"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        Load("ready.nc", "%\nG0 X10 Y10 Z5\nM30\n");
        frame->LoadNcFile(file.path, "");
        PumpPending();
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0).utf8_string(), "File not loaded: " + file.path);
        EXPECT_TRUE(Messages("The file " + file.path + " was not loaded: " + file.reason)) << MessageLines();
        EXPECT_FALSE(Messages("'%'-sign missing")) << MessageLines();
        EXPECT_EQ(frame->GetCodeList()->GetItemCount(), 0);
        EXPECT_FALSE(Enabled(ID_BITMAPBUTTON4)) << "Start";
    }
    std::filesystem::remove(huge);
}
