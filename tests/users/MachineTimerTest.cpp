#include "users/MachineTimer.h"

#include "core/GeneralConfig.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "core/encryptions.h"

#include "ParaFileFixture.h"
#include "ScopedLogFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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
    // A timer on the test's calendar, with the second copy of the total in the test's
    // store.
    MachineTimer Timer() { return MachineTimer([this] { return now_; }, Store()); }
    StoreRegistry Store() const { return StoreRegistry(store_.Path().string(), {}); }
    static std::string Scrambled(std::int64_t seconds)
    {
        return encryptions::EncodeString(MachineTimer::FormatRunTime(seconds));
    }
    // The second copy as the store holds it; nothing when it has none.
    std::optional<std::string> StoreCopy() const
    {
        std::string text;
        if (!Store().ReadValue(StoreRegistry::SysRunName, text)) return std::nullopt;
        return text;
    }
    std::string FileCopy()
    {
        std::string text;
        GetParaString(StorageFile, "SysHiRooT", text);
        return text;
    }
    static void Busy(MachineTimer& timer, int ticks)
    {
        for (int i = 0; i < ticks; ++i) timer.Tick(true);
        timer.Tick(false);
    }

    std::int64_t now_ = 1'800'000'000;
    TempDir store_;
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

// Lubrication is due by operating minutes, calendar minutes or travel since the last one
// (each switched off at 0), and at the first check after start also when the stored time
// of the last one lies ahead (the clock was set back) or, with an operating interval,
// lies further back than it. A due check restarts every interval, and the next tick
// stores that.
TEST_F(MachineTimerTest, LubricationIsDueByTimeOrTravelAndStartsItsIntervalsAgain)
{
    struct Case {
        const char* what;
        double opMins;
        double totMins;
        double distM;
        std::int64_t lastLubeAgo; // seconds before now (negative: ahead)
        double totalSeconds;      // operating time, the last lubrication at 0
        double travel;            // millimetres travelled
        bool due;
    };
    const Case cases[] = {
        {"nothing configured", 0, 0, 0, 10 * Day, 0, 1e6, false},
        {"clock set back", 0, 0, 0, -60, 0, 0, true},
        {"stood still longer than the operating interval", 60, 0, 0, 3 * 3600, 0, 0, true},
        {"operating minutes over", 60, 0, 0, 0, 3601, 0, true},
        {"operating minutes not over", 60, 0, 0, 0, 3599, 0, false},
        {"calendar minutes over", 0, 30, 0, 31 * 60, 0, 0, true},
        {"calendar minutes not over", 0, 30, 0, 29 * 60, 0, 0, false},
        {"travel over", 0, 0, 2, 0, 0, 2000.5, true},
        {"travel exactly the interval", 0, 0, 2, 0, 0, 2000.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheGeneralConfig.LubeOpMins = c.opMins;
        TheGeneralConfig.LubeTotMins = c.totMins;
        TheGeneralConfig.LubeDistM = c.distM;
        SetParaDouble(StorageFile, "RunTime", 0);
        SetParaString(StorageFile, "SysHiRooT", Scrambled(static_cast<std::int64_t>(c.totalSeconds)));
        // The total of this case alone: the store's copy of the case before goes.
        std::filesystem::remove(store_.Path() / StoreRegistry::FileName);
        SetParaDouble(StorageFile, "TravelDistance", 0);
        SetParaDouble(StorageFile, "LastLubeRunTime", 0);
        SetParaDouble(StorageFile, "LastLubeAbsTime", static_cast<double>(now_ - c.lastLubeAgo));
        MachineTimer timer = Timer();
        timer.Tick(false);
        timer.AddTravel(c.travel);
        ASSERT_EQ(timer.IsLubeRequired(), c.due);
        if (!c.due) continue;
        EXPECT_FALSE(timer.IsLubeRequired()) << "the intervals start again";
        timer.Tick(false);
        double stored = -1;
        EXPECT_TRUE(GetParaDouble(StorageFile, "TravelDistance", stored));
        EXPECT_EQ(stored, 0.0);
        EXPECT_TRUE(GetParaDouble(StorageFile, "LastLubeAbsTime", stored));
        EXPECT_EQ(stored, static_cast<double>(now_));
        EXPECT_TRUE(GetParaDouble(StorageFile, "LastLubeRunTime", stored));
        EXPECT_EQ(stored, c.totalSeconds);
    }
}

// The total is kept twice, scrambled: in "storage.txt" and in the machine's own store. At
// start the larger copy wins and puts the other right (the store at once, "storage.txt"
// at its next save), saying which; a damaged copy counts as nothing; with both lost the
// total starts again from the user counter and both copies are written at once.
TEST_F(MachineTimerTest, TheTwoCopiesOfTheTotalPutEachOtherRight)
{
    struct Case {
        const char* what;
        std::optional<std::string> file;  // "SysHiRooT" in storage.txt
        std::optional<std::string> store; // "SysRun" in the store
        std::int64_t total;
        const char* logLine; // nullptr: none of the three
    };
    std::string damaged = Scrambled(7000);
    damaged[3] = damaged[3] == 'A' ? 'B' : 'A';
    const Case cases[] = {
        {"both equal", Scrambled(5000), Scrambled(5000), 5000, nullptr},
        {"the store's copy lost", Scrambled(5000), std::nullopt, 5000, "Warning: Restore RunTimer 1"},
        {"the store's copy behind", Scrambled(5000), Scrambled(40), 5000, "Warning: Restore RunTimer 1"},
        {"the store's copy damaged", Scrambled(5000), damaged, 5000, "Warning: Restore RunTimer 1"},
        {"storage.txt's copy lost", std::nullopt, Scrambled(5000), 5000, "Warning: Restore RunTimer 2"},
        {"storage.txt's copy edited", damaged, Scrambled(5000), 5000, "Warning: Restore RunTimer 2"},
        {"both lost", std::nullopt, std::nullopt, 50, "Runtimer newly initialised"},
        {"both damaged", damaged, "no copy", 50, "Runtimer newly initialised"},
    };
    const char* const logLines[] = {"Warning: Restore RunTimer 1", "Warning: Restore RunTimer 2",
                                    "Runtimer newly initialised"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StorageFile.ClearLines();
        SetParaDouble(StorageFile, "RunTime", 50);
        if (c.file) SetParaString(StorageFile, "SysHiRooT", *c.file);
        std::filesystem::remove(store_.Path() / StoreRegistry::FileName);
        if (c.store) {
            ASSERT_TRUE(Store().WriteSysRun(*c.store));
        }
        std::string log;
        {
            TempDir logFolder;
            {
                ScopedLogFile logFile(logFolder.Path(), 7, 0x10);
                MachineTimer timer = Timer();
                timer.Tick(false);
                EXPECT_EQ(timer.GetTotalRunTime(), MachineTimer::FormatRunTime(c.total));
            }
            log = logFolder.Read("log.txt");
        }
        for (const char* line : logLines)
            EXPECT_EQ(log.find(line) != std::string::npos, c.logLine && std::string(line) == c.logLine) << line;
        // Both copies hold the total now (storage.txt in memory, until its next save).
        const DecodedString file = encryptions::DecodeString(FileCopy());
        ASSERT_TRUE(file.ok);
        EXPECT_EQ(MachineTimer::ParseRunTime(file.text), c.total);
        ASSERT_TRUE(StoreCopy());
        const DecodedString store = encryptions::DecodeString(*StoreCopy());
        ASSERT_TRUE(store.ok);
        EXPECT_EQ(MachineTimer::ParseRunTime(store.text), c.total);
    }
}

// Every 21st counted second writes "storage.txt" and the store, both with the same
// scrambled total; a busy stretch shorter than that writes nothing.
TEST_F(MachineTimerTest, ASaveWritesTheFileAndTheStoreAlike)
{
    SetParaDouble(StorageFile, "RunTime", 0);
    SetParaString(StorageFile, "SysHiRooT", Scrambled(1000));
    ASSERT_TRUE(Store().WriteSysRun(Scrambled(1000)));
    ASSERT_TRUE(StorageFile.Write());
    MachineTimer timer = Timer();
    timer.AddTravel(12.5);
    Busy(timer, 21); // 20 counted seconds
    EXPECT_EQ(encryptions::DecodeString(*StoreCopy()).text, "000-00:16:40  ") << "not saved yet";
    EXPECT_EQ(ReadParameterFile("storage.txt").find("RunTime=20"), std::string::npos);
    Busy(timer, 2); // the 21st
    const std::string stored = ReadParameterFile("storage.txt");
    EXPECT_NE(stored.find("RunTime=21"), std::string::npos) << stored;
    EXPECT_NE(stored.find("TravelDistance=12.5"), std::string::npos) << stored;
    EXPECT_NE(stored.find("SysHiRooT=" + Scrambled(1021)), std::string::npos) << stored;
    EXPECT_EQ(StoreCopy(), Scrambled(1021));
}

// A store that cannot be written (its folder is a file) keeps the counters running and the
// file copy saved; the next start with a working store puts the store right.
TEST_F(MachineTimerTest, AStoreThatCannotBeWrittenIsPutRightLater)
{
    const auto notAFolder = store_.Write("blocked", "a file where the folder should be");
    SetParaDouble(StorageFile, "RunTime", 0);
    {
        MachineTimer timer([this] { return now_; }, StoreRegistry(notAFolder.string(), notAFolder.string()));
        Busy(timer, 22);
        EXPECT_EQ(timer.GetTotalRunTime(), "000-00:00:21  ");
    }
    MachineTimer again = Timer();
    again.Tick(false);
    EXPECT_EQ(again.GetTotalRunTime(), "000-00:00:21  ");
    EXPECT_EQ(StoreCopy(), Scrambled(21));
}

// The start-up's maintenance question comes before the first tick: the check and the
// reset work on the stored counters and never write unloaded ones back.
TEST_F(MachineTimerTest, MaintenanceBeforeTheFirstTickKeepsTheStoredCounters)
{
    SetParaDouble(StorageFile, "RunTime", 7);
    SetParaString(StorageFile, "SysHiRooT", Scrambled(30 * 3600));
    SetParaDouble(StorageFile, "TravelDistance", 300);
    SetParaDouble(StorageFile, "LastMaintRunTime", 3600);
    TheGeneralConfig.MaintOpHours = 20.0;
    {
        MachineTimer timer = Timer();
        EXPECT_TRUE(timer.IsMaintenanceRequired());
        timer.ClearMaintenance();
    }
    const std::string stored = ReadParameterFile("storage.txt");
    EXPECT_NE(stored.find("TravelDistance=300"), std::string::npos) << stored;
    EXPECT_NE(stored.find("LastMaintRunTime=108000"), std::string::npos) << stored;
    EXPECT_NE(stored.find("RunTime=7"), std::string::npos) << stored;
}

} // namespace

TEST_F(MachineTimerTest, AFailedSaveOfTheCountersIsToldOnceNamingTheTable)
{
    std::vector<OperatorMessage> shown;
    static std::vector<OperatorMessage>* sink = nullptr;
    sink = &shown;
    const OperatorMessageBox previous = SetOperatorMessageBox([](const OperatorMessage& m) { sink->push_back(m); });
    MachineTimer timer = Timer();
    Busy(timer, 3);
    ASSERT_TRUE(shown.empty());
    // The disk refuses the saves (the folder is gone): one notice for many failed saves.
    const std::filesystem::path folder = ParameterPath("storage.txt").parent_path();
    std::filesystem::remove_all(folder);
    Busy(timer, 70);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("Could not write Parameterfile."), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find("storage.txt: cannot create " + (folder / "storage.txt").string()), std::string::npos)
        << shown[0].text;
    EXPECT_EQ(shown[0].text.find(".tmp"), std::string::npos) << shown[0].text;
    // A save that goes through again ends the failure; the next one is told anew.
    std::filesystem::create_directories(folder);
    Busy(timer, 25);
    EXPECT_EQ(shown.size(), 1u);
    std::filesystem::remove_all(folder);
    Busy(timer, 25);
    EXPECT_EQ(shown.size(), 2u);
    std::filesystem::create_directories(folder);
    SetOperatorMessageBox(previous);
}
