#include "users/MachineTimer.h"

#include "core/GeneralConfig.h"
#include "core/ParaFile.h"
#include "core/encryptions.h"

#include "ParaFileFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr std::int64_t Day = 86400;

class MachineTimerTest : public ParameterFolderTest {
protected:
    void SetUp() override
    {
        TheGeneralConfig = GeneralConfig();
        StorageFile.Open("storage.txt");
    }
    void TearDown() override { TheGeneralConfig = GeneralConfig(); }
    // A timer on the test's calendar.
    MachineTimer Timer() { return MachineTimer([this] { return now_; }); }
    static void Busy(MachineTimer& timer, int ticks)
    {
        for (int i = 0; i < ticks; ++i) timer.Tick(true);
        timer.Tick(false);
    }

    std::int64_t now_ = 1'800'000'000;
};

TEST(MachineTimerText, TimeTextsBothWays)
{
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{0, "000-00:00:00  "}, {90061, "001-01:01:01  "}, {1000 * Day, "1000-00:00:00  "}, {59, "000-00:00:59  "}};
    for (const auto& c : cases) {
        EXPECT_EQ(MachineTimer::FormatRunTime(c.seconds), c.text);
        EXPECT_EQ(MachineTimer::ParseRunTime(c.text), c.seconds) << c.text;
    }
    EXPECT_EQ(MachineTimer::ParseRunTime("no time"), 0);
}

TEST_F(MachineTimerTest, CountsBusySecondsAndKeepsThemInStorage)
{
    {
        MachineTimer timer = Timer();
        timer.Tick(false);
        timer.Tick(false);
        EXPECT_EQ(timer.GetTotalRunTime(), "000-00:00:00  ") << "idle adds nothing";
        // n busy ticks in a row count n - 1 seconds: the first only arms.
        Busy(timer, 23);
        EXPECT_EQ(timer.GetTotalRunTime(), "000-00:00:22  ");
        EXPECT_EQ(timer.GetUserRunTime(), "000-00:00:22  ");
    }
    // 21 counted seconds were saved: the next start reads them back, the total from its
    // scrambled copy.
    const std::string stored = ReadParameterFile("storage.txt");
    EXPECT_NE(stored.find("RunTime=21"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("000-00:00:21"), std::string::npos) << "the total is not kept in the clear";
    MachineTimer again = Timer();
    again.Tick(false);
    EXPECT_EQ(again.GetTotalRunTime(), "000-00:00:21  ");
    again.ClearUserRunTime();
    EXPECT_EQ(again.GetUserRunTime(), "000-00:00:00  ");
    EXPECT_EQ(again.GetTotalRunTime(), "000-00:00:21  ");
}

TEST_F(MachineTimerTest, AnEditedTotalCountsAsNothing)
{
    SetParaDouble(StorageFile, "RunTime", 50);
    std::string scrambled = encryptions::EncodeString(MachineTimer::FormatRunTime(5000));
    scrambled[2] = scrambled[2] == 'A' ? 'B' : 'A';
    SetParaString(StorageFile, "SysHiRooT", scrambled);
    MachineTimer timer = Timer();
    timer.Tick(false);
    // The total starts again from the user counter.
    EXPECT_EQ(timer.GetTotalRunTime(), "000-00:00:50  ");
}

TEST_F(MachineTimerTest, MaintenanceIsDueByHoursOrDaysUntilCleared)
{
    // Nothing configured: never due.
    SetParaDouble(StorageFile, "LastMaintAbsTime", static_cast<double>(now_ - 400 * Day));
    EXPECT_FALSE(Timer().IsMaintenanceRequired());

    // By calendar days since the last maintenance.
    TheGeneralConfig.MaintTotDays = 365.0;
    {
        MachineTimer timer = Timer();
        ASSERT_TRUE(timer.IsMaintenanceRequired());
        EXPECT_EQ(timer.GetMaintenanceText(),
                  "The last maintenance was more than 400 days ago\nPlease schedule a machine maintenance as soon\nas "
                  "possible.");
        timer.ClearMaintenance();
        EXPECT_FALSE(timer.IsMaintenanceRequired());
    }
    // The reset was stored: the next start agrees.
    EXPECT_FALSE(Timer().IsMaintenanceRequired());

    // By operating hours, which the text names even when the days are over as well.
    SetParaString(StorageFile, "SysHiRooT", encryptions::EncodeString(MachineTimer::FormatRunTime(30 * 3600)));
    SetParaDouble(StorageFile, "LastMaintRunTime", 3600);
    SetParaDouble(StorageFile, "LastMaintAbsTime", static_cast<double>(now_ - 400 * Day));
    TheGeneralConfig.MaintOpHours = 20.0;
    MachineTimer timer = Timer();
    ASSERT_TRUE(timer.IsMaintenanceRequired());
    EXPECT_EQ(timer.GetMaintenanceText().rfind("The machine has been operated for more than 29 hours\n", 0), 0u)
        << timer.GetMaintenanceText();
}

} // namespace
