// The configuration records are read by the worker threads and the handwheel while the GUI
// commits the configuration dialog's copy and the interpreter stores work offsets. Every
// reader must see whole values (no torn vector or text) and no change may get lost; the
// ThreadSanitizer run checks that no access is unprotected.

#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

AxisVector Uniform(double value)
{
    AxisVector v;
    for (int j = 0; j < NumAxes; ++j) v[j] = value;
    return v;
}

bool IsUniform(const AxisVector& v)
{
    for (int j = 1; j < NumAxes; ++j)
        if (v[j] != v[0]) return false;
    return true;
}

MachineConfig Variant(double velocity, const std::string& comment, double drum)
{
    MachineConfig c;
    for (AxisParams& a : c.Axes) a.MaxVelocity = velocity;
    for (auto& text : c.OffsetComments) text = comment;
    c.DrumPos = Point3D(drum, drum, drum);
    c.WorkOffsets[0] = Uniform(drum);
    return c;
}

} // namespace

TEST(ConfigConcurrency, ReadersSeeWholeValuesWhileTheConfigurationChanges)
{
    TempDataRoot root;
    const std::string longA(200, 'a'); // longer than any short-string buffer
    const std::string longB(300, 'b');
    const MachineConfig a = Variant(100.0, longA, 1.0);
    const MachineConfig b = Variant(200.0, longB, 2.0);
    TheMachineConfig = a;

    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    constexpr int Rounds = 2000;

    // The GUI commits the dialog's copy again and again and edits general settings.
    std::thread gui([&] {
        for (int i = 0; i < Rounds; ++i) {
            TheMachineConfig = (i % 2) ? a : b;
            TheGeneralConfig.WatchFileDir = (i % 2) ? longA : longB;
            TheGeneralConfig.ThcMaxVolt = i;
        }
    });
    // The interpreter moves the G54 offset on all axes at once and saves the offsets.
    std::thread interpreter([&] {
        ParaFile file(ParaFile::KeyFile);
        file.Open("ParameterTable.txt");
        for (int i = 0; i < Rounds; ++i) {
            TheMachineConfig.WorkOffsets[0].Update([](AxisVector& v) { v += Uniform(1.0); });
            if (i % 100 == 0) TheMachineConfig.SaveOffsets(file);
        }
    });
    // The handwheel announces itself.
    std::thread handwheel([&] {
        for (int i = 0; i < Rounds; ++i) TheGeneralConfig.HandwheelType = (i % 2) ? 3 : 1;
    });
    // Motion and display read.
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            while (!stop) {
                const double velocity = TheMachineConfig.Axes[4].MaxVelocity;
                const std::string comment = TheMachineConfig.OffsetComments[2];
                const Point3D drum = TheMachineConfig.DrumPos;
                const std::string watched = TheGeneralConfig.WatchFileDir;
                const int handwheelType = TheGeneralConfig.HandwheelType;
                if (velocity != 100.0 && velocity != 200.0) ++faults;
                if (comment != longA && comment != longB) ++faults;
                if (drum.x != drum.y || drum.y != drum.z) ++faults;
                if (!watched.empty() && watched != longA && watched != longB) ++faults;
                if (handwheelType != 0 && handwheelType != 1 && handwheelType != 3) ++faults;
                if (!IsUniform(TheMachineConfig.WorkOffsets[0])) ++faults;
            }
        });
    gui.join();
    interpreter.join();
    handwheel.join();
    stop = true;
    for (auto& t : readers) t.join();

    EXPECT_EQ(faults, 0);
    TheMachineConfig = MachineConfig();
    TheGeneralConfig = GeneralConfig();
}

TEST(ConfigConcurrency, ChangesFromSeveralThreadsAreNotLost)
{
    MachineConfig config;
    constexpr int Threads = 4;
    constexpr int Steps = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < Steps; ++i) {
                config.WorkOffsets[6].Update([](AxisVector& v) { v[2] += 1.0; }); // under the lock
                config.SafeZLevel.Update([](double& z) { z += 1.0; });            // atomic
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(config.WorkOffsets[6].Get()[2], Threads * Steps);
    EXPECT_EQ(config.SafeZLevel, Threads * Steps);
}
