#pragma once

// The machine's operating-time, lubrication and maintenance counters: a total operating
// time that the operator cannot reset, a user counter that can be, the travel since the
// last lubrication, and the operating and calendar time of the last lubrication and of
// the last maintenance, kept in "storage.txt". The total is kept scrambled (so that an
// edited copy is recognised) twice: in "storage.txt" and in the machine's own store
// (StoreRegistry); at start the larger copy wins and puts the other right again, so that
// deleting or replacing one file does not reset it. The main window owns one, ticks it once a second with the
// active machine's busy state, adds the machine's travel, asks whether lubrication is due
// (and then has the machine give a pulse), shows the two times and asks it for due
// maintenance after start-up and at close. GUI thread only; not locked.
//
// A counter counts a second only when the machine was busy at this tick and the previous
// one. The stored counters are read at the first use (tick or maintenance question), so
// that nothing is checked or written from unloaded counters.

#include "users/StoreRegistry.h"

#include <cstdint>
#include <functional>
#include <string>

class MachineTimer {
public:
    // Calendar time in whole seconds since 1970-01-01 UTC; the system clock by default.
    using CalendarClock = std::function<std::int64_t()>;

    // The store of the total's second copy is the machine's own by default.
    explicit MachineTimer(CalendarClock now = {}, StoreRegistry store = {});

    // Once a second with the machine's busy state; saves every 21 counted seconds.
    void Tick(bool busy);
    // The distance the machine travelled (millimetres) counts towards the lubrication.
    void AddTravel(double distance);
    // Due by operating minutes ("LubeOpMins"), calendar minutes ("LubeTotMins") or travel
    // ("LubeDistM", metres) since the last lubrication, each off at 0 or below; at the
    // first check also when the stored last lubrication lies ahead of now (the clock was
    // set back) or, with operating minutes set, further back than they. True restarts
    // every interval (stored at the next tick): the caller gives one lubrication pulse.
    bool IsLubeRequired();
    // Due by operating hours ("MaintOpHours") or calendar days ("MaintTotDays") since the
    // last maintenance; a setting of 0 or below switches its criterion off.
    bool IsMaintenanceRequired();
    // The reminder for a due maintenance: by hours when those are exceeded, else by days.
    std::string GetMaintenanceText();
    // The maintenance has been done: the interval starts again now.
    void ClearMaintenance();
    // The two counters as time texts ("%03d-%02d:%02d:%02d  ").
    std::string GetTotalRunTime() const;
    std::string GetUserRunTime() const;
    // The two counters in whole seconds.
    std::int64_t TotalRunSeconds() const { return static_cast<std::int64_t>(totalRunTime_); }
    std::int64_t UserRunSeconds() const { return static_cast<std::int64_t>(userRunTime_); }
    void ClearUserRunTime();

    static std::string FormatRunTime(std::int64_t seconds);
    // The seconds of a time text; 0 for parts that are no number.
    static std::int64_t ParseRunTime(const std::string& text);

    double HoursSinceMaintenance() const;
    double DaysSinceMaintenance() const;

private:
    void Load();
    // Saves "storage.txt"; a failed save is told to the operator once until one succeeds.
    void WriteStorage();
    void ClearLubrication();
    void SaveTotalRunTime(std::int64_t seconds);
    std::int64_t RestoreTotalRunTime();
    std::int64_t Now() const;

    CalendarClock now_;
    StoreRegistry store_;
    bool wasBusy_ = false;
    bool loaded_ = false;
    bool storageFailureTold_ = false;
    bool firstLubeCheck_ = true;
    double totalRunTime_ = 0;
    double userRunTime_ = 0;
    double travel_ = 0;
    double lastLubeRunTime_ = 0;
    double lastLubeAbsTime_ = 0;
    double lastMaintRunTime_ = 0;
    double lastMaintAbsTime_ = 0;
    std::int32_t saveCount_ = 0;
};
