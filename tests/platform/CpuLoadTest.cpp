// The processor-load measurement of the start-up: processor time over elapsed time and
// processors, from scripted clock readings.
#include "platform/CpuLoad.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// The script of clock readings, at namespace scope because NextReading is handed over as a plain
// function and can carry no state.
std::deque<CpuSample> readings;

CpuSample NextReading()
{
    // An empty queue must not be read: script one reading for Init and one for each Get.
    CpuSample s = readings.front();
    readings.pop_front();
    return s;
}

// Readings count in nanoseconds.
constexpr int64_t Second = 1000000000;

} // namespace

TEST(CpuLoadTest, LoadIsProcessorTimeOverElapsedTimeAndProcessors)
{
    struct Case {
        const char* name;
        int processors;
        // Elapsed time comes first, processor time second. In the first case 2 s of work in 2 s on
        // 4 processors makes 25 percent.
        CpuSample first, second;
        double percent;
    };
    const Case cases[] = {
        {"one of four processors fully used", 4, {10 * Second, 3 * Second}, {12 * Second, 5 * Second}, 25.0},
        {"idle", 8, {0, Second}, {5 * Second, Second}, 0.0},
        {"two threads on one processor", 1, {0, 0}, {Second, 2 * Second}, 200.0},
        {"no time passed", 4, {7 * Second, Second}, {7 * Second, 2 * Second}, 0.0},
    };
    for (const Case& c : cases) {
        readings = {c.first, c.second};
        CpuLoadMeter meter(c.processors, &NextReading);
        meter.Init();
        EXPECT_DOUBLE_EQ(meter.Get(), c.percent) << c.name;
    }
}

TEST(CpuLoadTest, EachMeasurementStartsTheNextSpan)
{
    readings = {{0, 0}, {Second, Second / 2}, {2 * Second, Second / 2}};
    CpuLoadMeter meter(1, &NextReading);
    meter.Init();
    EXPECT_DOUBLE_EQ(meter.Get(), 50.0);
    // Measured from Init this would be 0.5 s in 2 s, or 25; 0 shows that the span began at the
    // previous Get.
    EXPECT_DOUBLE_EQ(meter.Get(), 0.0);
}

TEST(CpuLoadTest, TheSystemMeterMeasuresThisProcess)
{
    CpuLoadMeter meter;
    meter.Init();
    // volatile keeps the compiler from removing the loop, which has to use real processor time.
    volatile double sink = 0;
    for (int i = 0; i < 20000000; ++i) sink = sink + i * 0.5;
    const double load = meter.Get();
    EXPECT_GT(load, 0.0);
    EXPECT_LE(load, 100.0 * 1.05);
}
