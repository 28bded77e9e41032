// The change object of the "Resume Program" dialog: what it shows at first, how the rapid
// choice follows the selected way, and what OK stores where.
#include "runctl/RunFromChoice.h"

#include "RunFromFixture.h"

#include <gtest/gtest.h>

using RunFromChoiceTest = RunFromFixture;

TEST(RunFromWarnings, EachFlagShowsItsWarningAndOnePictureAtMost)
{
    struct Case {
        const char* name;
        int flags;
        bool caution;
        bool warningText;
        bool warningPicture;
    };
    const Case cases[] = {
        {"neither: nothing shown", 0, false, false, false},
        {"machine moved: caution picture and text", 8, true, false, false},
        {"other line: warning picture and text", 16, false, true, true},
        {"both: the caution picture stands for both", 24, true, true, false},
        {"other bits are ignored", 4 | 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunFromWarnings w = GetRunFromWarnings(c.flags);
        EXPECT_EQ(w.caution, c.caution);
        EXPECT_EQ(w.warningText, c.warningText);
        EXPECT_EQ(w.warningPicture, c.warningPicture);
    }
}

TEST_F(RunFromChoiceTest, StartsFromTheStoredSettingsAndTheFeedInForce)
{
    RunFromChoice choice;
    EXPECT_EQ(choice.safeZMm, 12.5);
    EXPECT_TRUE(choice.rapidXY);
    EXPECT_EQ(choice.feedMmPerMin, 1200.0);
    EXPECT_EQ(choice.GetWay(), RunFromWay::Retract);
    EXPECT_TRUE(choice.IsRapidXYEnabled());
    // 60 times the fastest axis, per minute.
    EXPECT_EQ(RunFromChoice::GetFeedMax(), 6000.0);

    // No feed in force (0 or below): the default feed.
    for (double f : {0.0, -5.0}) {
        SimState->SetLetterVar('F', f);
        EXPECT_EQ(GetFeedOrDefault(), 750.0);
        EXPECT_EQ(RunFromChoice().feedMmPerMin, 750.0);
    }
    ActiveMachineState = nullptr;
    EXPECT_EQ(GetFeedOrDefault(), 750.0);
}

TEST_F(RunFromChoiceTest, TheRapidChoiceFollowsTheWay)
{
    RunFromChoice choice;
    // The operator unticks the box, then picks "start immediately": the unticked state
    // becomes the setting (memory only), the box is cleared and locked.
    choice.rapidXY = false;
    choice.SelectWay(RunFromWay::Immediate);
    EXPECT_FALSE(TheMachineConfig.RunFromRapid);
    EXPECT_FALSE(choice.rapidXY);
    EXPECT_FALSE(choice.IsRapidXYEnabled());

    // "Cursor only" changes neither.
    choice.SelectWay(RunFromWay::CursorOnly);
    EXPECT_FALSE(choice.rapidXY);
    EXPECT_FALSE(choice.IsRapidXYEnabled());

    // Back to "retract": the box shows the setting again and is free.
    TheMachineConfig.RunFromRapid = true;
    choice.SelectWay(RunFromWay::Retract);
    EXPECT_TRUE(choice.rapidXY);
    EXPECT_TRUE(choice.IsRapidXYEnabled());

    // The choice survives a detour over "immediately".
    choice.SelectWay(RunFromWay::Immediate);
    choice.SelectWay(RunFromWay::Retract);
    EXPECT_TRUE(choice.rapidXY);
    EXPECT_TRUE(TheMachineConfig.RunFromRapid);
}

TEST_F(RunFromChoiceTest, ApplyStoresTheSettingsWritesTheSafeZLevelAndSetsTheFeed)
{
    struct Case {
        const char* name;
        RunFromWay way;
        int result;
    };
    const Case cases[] = {
        {"retract", RunFromWay::Retract, RunFromRetract},
        {"immediately", RunFromWay::Immediate, RunFromImmediate},
        {"cursor only", RunFromWay::CursorOnly, RunFromCursorOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFromChoice choice;
        choice.SelectWay(c.way);
        choice.safeZMm = 7.25;
        choice.rapidXY = false;
        choice.feedMmPerMin = 480.0;
        EXPECT_EQ(choice.Apply(), c.result);
        EXPECT_EQ(TheMachineConfig.SafeZLevel, 7.25);
        EXPECT_FALSE(TheMachineConfig.RunFromRapid);
        EXPECT_EQ(SimState->GetLetterVar('F'), 480.0);
        EXPECT_NE(root_.Read("ParameterTable.txt").find("SafeZLevel=7.25\r\n"), std::string::npos);
        TheMachineConfig.SafeZLevel = 12.5;
    }

    // A feed of 0 (an empty field) is stored as 0; run control then takes the default.
    RunFromChoice empty;
    empty.safeZMm = 0.0;
    empty.feedMmPerMin = 0.0;
    empty.Apply();
    EXPECT_EQ(SimState->GetLetterVar('F'), 0.0);
    EXPECT_EQ(GetFeedOrDefault(), 750.0);
    EXPECT_NE(root_.Read("ParameterTable.txt").find("SafeZLevel=0.0\r\n"), std::string::npos);
}

TEST_F(RunFromChoiceTest, AFieldWithoutANumberKeepsTheSafeZLevel)
{
    struct Case {
        const char* name;
        std::optional<double> field;
        bool taken;
        double stored;
    };
    const Case cases[] = {
        {"emptied field", std::nullopt, false, 12.5},
        {"zero typed", 0.0, true, 0.0},
        {"negative level", -3.5, true, -3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFromChoice choice;
        EXPECT_EQ(choice.TakeSafeZ(c.field), c.taken);
        choice.Apply();
        EXPECT_EQ(TheMachineConfig.SafeZLevel, c.stored);
        TheMachineConfig.SafeZLevel = 12.5;
    }
}
