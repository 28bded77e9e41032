// What the system optimiser reads from the computer: the power supplies (portable, on
// battery) from a folder laid out as /sys/class/power_supply, and the processor times
// of /proc/stat.
#include "platform/OptimizerPlatform.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(PowerSupplies, BatteryAndMainsMakePortableAndOnBattery)
{
    // One computer: the files map a path below the supplies folder to its text, and the two flags
    // are what should be read from them.
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        bool portable, onBattery;
    };
    const Case cases[] = {
        {"desktop: mains only", {{"AC/type", "Mains"}, {"AC/online", "1"}}, false, false},
        {"no supplies at all", {}, false, false},
        {"laptop on mains",
         {{"BAT0/type", "Battery"}, {"BAT0/status", "Charging"}, {"AC/type", "Mains"}, {"AC/online", "1"}},
         true,
         false},
        {"laptop unplugged",
         {{"BAT0/type", "Battery"}, {"BAT0/status", "Discharging"}, {"AC/type", "Mains"}, {"AC/online", "0"}},
         true,
         true},
        {"laptop on USB-C power",
         {{"BAT0/type", "Battery"}, {"BAT0/status", "Charging"}, {"ucsi/type", "USB"}, {"ucsi/online", "1"}},
         true,
         false},
        {"battery without a mains entry, discharging", {{"BAT1/type", "Battery"}, {"BAT1/status", "Discharging"}}, true,
         true},
        {"a mouse's battery does not count",
         {{"hid-mouse/type", "Battery"}, {"hid-mouse/scope", "Device"}, {"hid-mouse/status", "Discharging"}},
         false,
         false},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so no supply of the case before is left to be counted.
        TempDir root;
        // The line end is added because the kernel's own files end in one, so the reader has to
        // match "Battery" with it there.
        for (const auto& [file, text] : c.files) root.Write(file, text + "\n");
        const PowerSupplyStatus status = ReadPowerSupplies(root.Path().string());
        EXPECT_EQ(status.portable, c.portable) << c.what;
        EXPECT_EQ(status.onBattery, c.onBattery) << c.what;
    }
    // Without the folder the answer is the same as for a computer with no supplies.
    EXPECT_FALSE(ReadPowerSupplies("/nonexistent/power_supply").portable);
}

// Idle is 800 + 20 = 820, kernel 40 + 3 + 2 + 820 = 865 and user 100 + 5 + 1 = 106. Kernel and
// user together make 971, the sum of the first eight fields, and taking idle away leaves 151 busy.
TEST(SystemTimes, KernelTimeIncludesIdleAsTheLoadFormulaExpects)
{
    uint64_t idle = 0, kernel = 0, user = 0;
    // user nice system idle iowait irq softirq steal guest guest_nice
    ASSERT_TRUE(ParseSystemTimes("cpu  100 5 40 800 20 3 2 1 0 0", idle, kernel, user));
    EXPECT_EQ(idle, 820u);
    EXPECT_EQ(kernel, 40u + 3 + 2 + 820);
    EXPECT_EQ(user, 100u + 5 + 1);
    // In turn an empty line, the line of a single core, one with too few fields and one that
    // counts something else.
    for (const char* broken : {"", "cpu0 1 2 3 4 5 6 7 8", "cpu  1 2 3", "intr 1 2 3 4 5 6 7 8"})
        EXPECT_FALSE(ParseSystemTimes(broken, idle, kernel, user)) << broken;
}
