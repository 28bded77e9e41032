/*
 * Counts busy seconds into a total and a user run time that can be cleared, adds up travel, and
 * tells from these and the calendar when lubrication or maintenance is due. Tick drives the
 * counting and has to come once a second, because each counted call adds one second. Tick and the
 * due checks load the stored values on first use; after that the members hold the current state
 * and the file follows at intervals. The total is kept encoded in two places, the storage file and
 * the StoreRegistry, and loading brings them back into agreement.
 */
#include "users/MachineTimer.h"

#include "core/FillText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "core/encryptions.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Saves at the next tick (after a lubrication).
constexpr std::int32_t SaveNow = 100;
constexpr double MillimetresPerMetre = 1000.0;
constexpr std::int32_t SaveAfterSeconds = 20;
constexpr std::int64_t SecondsPerDay = 86400;
constexpr std::int64_t SecondsPerHour = 3600;
constexpr std::int64_t SecondsPerMinute = 60;

constexpr const char* RunTimeKey = "RunTime";
constexpr const char* TotalKey = "SysHiRooT";
constexpr const char* TravelKey = "TravelDistance";
constexpr const char* LastLubeRunKey = "LastLubeRunTime";
constexpr const char* LastLubeAbsKey = "LastLubeAbsTime";
constexpr const char* LastMaintRunKey = "LastMaintRunTime";
constexpr const char* LastMaintAbsKey = "LastMaintAbsTime";

// Uses the system clock because the times are stored and compared again after a restart, which a
// steady clock does not allow. Setting the clock therefore shifts the calendar intervals.
std::int64_t SystemNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A missing key leaves `value` untouched, so the member keeps what it held.
void ReadDouble(const char* key, double& value)
{
    double stored = 0;
    if (GetParaDouble(StorageFile, key, stored)) value = stored;
}

// A decimal number at the start of the text, 0 when there is none.
std::int64_t LeadingNumber(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Halves go up: 250.5 becomes 251.
std::int64_t Rounded(double value)
{
    return static_cast<std::int64_t>(std::floor(value + 0.5));
}

} // namespace

// An empty `now` falls back to SystemNow, so that Now() has something to call.
MachineTimer::MachineTimer(CalendarClock now, StoreRegistry store)
    : now_(now ? std::move(now) : CalendarClock(SystemNow)), store_(std::move(store))
{
}

std::int64_t MachineTimer::Now() const
{
    return now_();
}

// Days, then hours, minutes and seconds: 93784 becomes "001-02:03:04" and two trailing spaces.
// Three digits are the least for the days, not a limit. A negative time is shown as zero.
std::string MachineTimer::FormatRunTime(std::int64_t seconds)
{
    if (seconds < 0) seconds = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%03lld-%02lld:%02lld:%02lld  ", static_cast<long long>(seconds / SecondsPerDay),
                  static_cast<long long>(seconds % SecondsPerDay / SecondsPerHour),
                  static_cast<long long>(seconds % SecondsPerHour / SecondsPerMinute),
                  static_cast<long long>(seconds % SecondsPerMinute));
    return text;
}

// Reads back what FormatRunTime writes. The parts are found by their distance from the '-', so the
// days may have any number of digits. In "001-02:03:04" the offsets 1, 4 and 7 give 2, 3 and 4,
// together 93784. A part beyond the end counts as 0, and so does a text without '-'.
std::int64_t MachineTimer::ParseRunTime(const std::string& text)
{
    const size_t minus = text.find('-');
    if (minus == std::string::npos) return 0;
    const auto part = [&](size_t offset) {
        return minus + offset < text.size() ? LeadingNumber(text.substr(minus + offset, 2)) : 0;
    };
    return LeadingNumber(text.substr(0, minus)) * SecondsPerDay + part(1) * SecondsPerHour +
           part(4) * SecondsPerMinute + part(7);
}

void MachineTimer::Load()
{
    ReadDouble(TravelKey, travel_);
    ReadDouble(LastLubeRunKey, lastLubeRunTime_);
    ReadDouble(LastLubeAbsKey, lastLubeAbsTime_);
    ReadDouble(LastMaintRunKey, lastMaintRunTime_);
    ReadDouble(LastMaintAbsKey, lastMaintAbsTime_);
    // Without a stored user run time the counter starts at 0 and is written at once, so the next
    // start finds the key. This comes before the total, which may be seeded from it.
    if (!GetParaDouble(StorageFile, RunTimeKey, userRunTime_)) {
        ClearUserRunTime();
        WriteStorage();
        ParaFile::SyncFile();
    }
    totalRunTime_ = static_cast<double>(RestoreTotalRunTime());
    // Neither copy gave a time, so the total starts from the user run time: 7200 stored there
    // makes the total 7200 too. Saving it fills both copies.
    if (totalRunTime_ == 0) {
        SaveTotalRunTime(static_cast<std::int64_t>(userRunTime_));
        totalRunTime_ = userRunTime_;
        LogMessage(LogUserWarning, "Runtimer newly initialised");
    }
    loaded_ = true;
}

// The total only grows while counting, so the larger copy is taken as the later one and replaces
// the other. With 864000 seconds in the file and a damaged store copy, which counts as 0, the
// store is rewritten and 864000 returned.
std::int64_t MachineTimer::RestoreTotalRunTime()
{
    // Each scrambled copy as its time text; a missing or damaged one counts as 0.
    const auto decode = [](const std::string& stored) {
        DecodedString decoded = encryptions::DecodeString(stored);
        if (!decoded.ok) decoded.text.clear();
        return decoded.text;
    };
    std::string fileCopy;
    GetParaString(StorageFile, TotalKey, fileCopy);
    std::string storeCopy;
    store_.ReadSysRun(storeCopy);
    const std::string fileText = decode(fileCopy);
    const std::string storeText = decode(storeCopy);
    const std::int64_t fromFile = ParseRunTime(fileText);
    const std::int64_t fromStore = ParseRunTime(storeText);
    if (fromFile == fromStore) return fromFile;
    if (fromFile > fromStore) {
        // A store that cannot be written keeps its copy; the next start puts it right.
        (void)store_.WriteSysRun(encryptions::EncodeString(FormatRunTime(fromFile)));
        LogMessage(LogUserWarning, "Warning: Restore RunTimer 1");
        return fromFile;
    }
    // "storage.txt" itself is written at the next save.
    SetParaString(StorageFile, TotalKey, encryptions::EncodeString(storeText));
    LogMessage(LogUserWarning, "Warning: Restore RunTimer 2");
    return fromStore;
}

void MachineTimer::WriteStorage()
{
    if (StorageFile.Write()) {
        storageFailureTold_ = false;
        return;
    }
    // Told once until a save succeeds again: the counters save every 21 busy seconds.
    if (storageFailureTold_) return;
    storageFailureTold_ = true;
    TellFailedWrite(Translate("Machine timer"), StorageFile);
}

// Both places get the same encoded text, so the next load finds them equal. WriteStorage writes
// the whole file, so values set in it beforehand are saved along with the total.
void MachineTimer::SaveTotalRunTime(std::int64_t seconds)
{
    const std::string scrambled = encryptions::EncodeString(FormatRunTime(seconds));
    // A store that cannot be written keeps its copy; the next start puts it right.
    (void)store_.WriteSysRun(scrambled);
    SetParaString(StorageFile, TotalKey, scrambled);
    WriteStorage();
    ParaFile::SyncFile();
}

void MachineTimer::Tick(bool busy)
{
    if (!loaded_) Load();
    // A second counts only when this tick and the one before were both busy. Busy, busy, busy,
    // idle therefore adds 2, the number of intervals that were busy at both ends.
    if (wasBusy_ && busy) {
        totalRunTime_ += 1;
        userRunTime_ += 1;
        ++saveCount_;
    }
    // Stands outside the busy branch, so that a count raised to SaveNow leads to a save on an idle
    // tick as well. The run time and the travel must be set before SaveTotalRunTime, which writes
    // the file.
    if (saveCount_ > SaveAfterSeconds) {
        SetParaDouble(StorageFile, RunTimeKey, userRunTime_);
        SetParaDouble(StorageFile, TravelKey, travel_);
        SaveTotalRunTime(static_cast<std::int64_t>(totalRunTime_));
        saveCount_ = 0;
    }
    wasBusy_ = busy;
}

// Takes millimetres, since IsLubeRequired compares the sum with a limit in metres times 1000. The
// sum stays in memory until a later save.
void MachineTimer::AddTravel(double distance)
{
    travel_ += distance;
}

// A true answer also restarts the lubrication intervals, so the caller has to act on it: asking
// again right away normally gives false. A limit of 0 switches its criterion off. With LubeOpMins
// at 60, lubrication falls due once more than 3600 counted seconds have passed.
bool MachineTimer::IsLubeRequired()
{
    if (!loaded_) Load();
    const double now = static_cast<double>(Now());
    const double opSeconds = TheGeneralConfig.LubeOpMins.Get() * SecondsPerMinute;
    const double calendarSeconds = TheGeneralConfig.LubeTotMins.Get() * SecondsPerMinute;
    const double travelMm = TheGeneralConfig.LubeDistM.Get() * MillimetresPerMetre;
    bool due = false;
    // Made once per run of the program. It holds the operating interval against calendar time, so
    // with 60 minutes set, a machine left off overnight is due at its first check.
    if (firstLubeCheck_) {
        firstLubeCheck_ = false;
        // A clock set back, or a machine that stood longer than its operating interval.
        due = lastLubeAbsTime_ > now || (opSeconds > 0 && now - lastLubeAbsTime_ > opSeconds);
    }
    due = due || (opSeconds > 0 && totalRunTime_ - lastLubeRunTime_ > opSeconds);
    due = due || (calendarSeconds > 0 && now - lastLubeAbsTime_ > calendarSeconds);
    due = due || (travelMm > 0 && travel_ > travelMm);
    LogMessage(LogUserDebug, "CheckLubeRequired travel=%f", travel_);
    if (due) ClearLubrication();
    return due;
}

// Restarts all three criteria together, so whichever one fell due, the others begin again as well.
// Writing the file is left to the next Tick.
void MachineTimer::ClearLubrication()
{
    lastLubeRunTime_ = totalRunTime_;
    lastLubeAbsTime_ = static_cast<double>(Now());
    travel_ = 0;
    SetParaDouble(StorageFile, LastLubeRunKey, lastLubeRunTime_);
    SetParaDouble(StorageFile, LastLubeAbsKey, lastLubeAbsTime_);
    LogMessage(LogUserMessage, "Lubrication timer cleared");
    saveCount_ = SaveNow;
}

// Does not load the counters itself, so callers do that first. The division keeps fractions: 5400
// seconds are 1.5 hours.
double MachineTimer::HoursSinceMaintenance() const
{
    return (totalRunTime_ - lastMaintRunTime_) / SecondsPerHour;
}

double MachineTimer::DaysSinceMaintenance() const
{
    return (static_cast<double>(Now()) - lastMaintAbsTime_) / SecondsPerDay;
}

// Unlike the lubrication check, this resets nothing: the answer stays true until ClearMaintenance.
// Each call also saves the travel.
bool MachineTimer::IsMaintenanceRequired()
{
    if (!loaded_) Load();
    const double hours = TheGeneralConfig.MaintOpHours.Get();
    const double days = TheGeneralConfig.MaintTotDays.Get();
    bool due = hours > 0 && HoursSinceMaintenance() > hours;
    due = due || (days > 0 && DaysSinceMaintenance() > days);
    SetParaDouble(StorageFile, TravelKey, travel_);
    WriteStorage();
    LogMessage(LogUserMessage, "Maintenance timer check, required=%d", due ? 1 : 0);
    return due;
}

// Meant for when maintenance is due: the text about days is also the result when neither limit is
// exceeded. If both are, the hours are reported.
std::string MachineTimer::GetMaintenanceText()
{
    if (!loaded_) Load();
    const double hours = TheGeneralConfig.MaintOpHours.Get();
    std::string text;
    std::int64_t number = 0;
    if (hours > 0 && HoursSinceMaintenance() > hours) {
        text = Translate("The machine has been operated for more than %d hours\nsince the last maintenance. Please "
                         "schedule a machine\nmaintenance as soon as possible.");
        number = Rounded(HoursSinceMaintenance());
    } else {
        text = Translate("The last maintenance was more than %d days ago\nPlease schedule a machine maintenance as "
                         "soon\nas possible.");
        number = Rounded(DaysSinceMaintenance());
    }
    // The catalogue's text is not used as a format: only its "%d" takes the number.
    return FillFirst(text, "%d", std::to_string(number));
}

// Writes the file at once instead of waiting for a tick, so the new reference values survive an
// early shutdown.
void MachineTimer::ClearMaintenance()
{
    if (!loaded_) Load();
    lastMaintRunTime_ = totalRunTime_;
    lastMaintAbsTime_ = static_cast<double>(Now());
    SetParaDouble(StorageFile, LastMaintRunKey, lastMaintRunTime_);
    SetParaDouble(StorageFile, LastMaintAbsKey, lastMaintAbsTime_);
    SetParaDouble(StorageFile, TravelKey, travel_);
    LogMessage(LogUserMessage, "Maintenance timer cleared");
    WriteStorage();
}

std::string MachineTimer::GetTotalRunTime() const
{
    return FormatRunTime(TotalRunSeconds());
}

std::string MachineTimer::GetUserRunTime() const
{
    return FormatRunTime(UserRunSeconds());
}

// Leaves the total alone and changes only the value held for the file; Load writes it right after,
// otherwise it goes out with the next save.
void MachineTimer::ClearUserRunTime()
{
    SetParaDouble(StorageFile, RunTimeKey, 0.0);
    userRunTime_ = 0;
    LogMessage(LogUserWarning, "User Runtimer cleared");
}
