// The position stream's soak: a program of more than 60 s of machine time streams from the
// real machine through the real driver over raw Ethernet on a veth pair into an emulated
// Tarvik running twice as fast as real time. The module must never run dry (its
// underrun count stays 0); the test prints the lowest fill level of the module's buffer
// while positions were still being sent, and how long the module's own threads were held
// off the processor (its time stood still meanwhile). Both ends of the pair lie in a
// network namespace of the test: a scan of another program on the machine's cards (the
// controller of another test) would take the module over, and the run would end with a
// lost link. Needs root for the veth pair (CI runs as root); skipped, with the reason,
// without it. The pair and the namespace are removed afterwards.

#include "RealMachineLinkFixture.h"

#include "ChosenCardsPort.h"
#include "VethPair.h"

#include "driver/emulator/EmulatorStation.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/MacAddress.h"
#include "platform/Process.h"

#include <cstdio>
#include <set>

namespace {

// One loop: two lines and two half circles, 514 units at 20 units/s.
constexpr const char* Loop = "G1 X100 Y0\n"
                             "G2 X100 Y100 I0 J50\n"
                             "G1 X0 Y100\n"
                             "G3 X0 Y0 I0 J-50\n";
constexpr int Loops = 3;
constexpr double MachineSeconds = 60.0;

class StreamSoakTest : public RealMachineLinkTest {
protected:
    // The module's buffer holds 2 s of machine time: at ten times real time a busy computer
    // kept the stream's thread off the processor for longer than its 200 ms.
    StreamSoakTest() { timeScale = 2.0; }
    void SetUp() override
    {
        veth_ = std::make_unique<VethPair>("sk");
        if (!veth_->Available()) GTEST_SKIP() << "no veth pair: " << veth_->SkipReason();
        ns_ = std::make_unique<NetworkNamespace>("sk");
        ASSERT_TRUE(ns_->Created()) << "cannot make the network namespace " << ns_->Name();
        ASSERT_TRUE(veth_->MoveSecondToNamespace(*ns_, FormatMac(ModuleMacA)));
        ASSERT_TRUE(veth_->MoveFirstToNamespace(*ns_));
        started_ = true;
        RealMachineLinkTest::SetUp();
    }
    void TearDown() override
    {
        if (started_) RealMachineLinkTest::TearDown();
        veth_.reset();
        ns_.reset();
    }

    // The driver on the first end of the pair, the module on the second, both opened in
    // the test's namespace.
    void ConnectModule(const EmulatorConfig& config) override
    {
        std::string error;
        ASSERT_TRUE(ns_->Run([&] {
            port_ = std::make_unique<ChosenCardsPort>(std::set<std::string>{veth_->First()});
            DriverSetup setup;
            setup.port = port_.get();
            setup.scanPassUs = 100'000;
            setup.logSection = "Corvanto_soakNoViewer";
            driver_ = std::make_unique<CorvaDriver>(setup);
            adapter_ = modulePort_.OpenAdapter(veth_->Second(), error);
        })) << "cannot enter " << ns_->Name();
        ASSERT_NE(adapter_, nullptr) << error;
        scope_ = std::make_unique<EmulatedDriverScope>(driver_.get());
        clock_ = std::make_unique<ScaledClock>(timeScale);
        emulator_ = std::make_unique<ModuleEmulator>(config, *clock_);
        station_ = std::make_unique<EmulatorStation>(*emulator_, *adapter_, *clock_);
        ASSERT_TRUE(station_->Start(error)) << error;
    }
    void Disconnect() override
    {
        if (station_) station_->Stop();
        station_.reset();
        emulator_.reset();
        adapter_.reset();
        scope_.reset();
        driver_.reset();
        port_.reset();
    }
    ModuleEmulator& Emulator() override { return *emulator_; }
    double ModuleHeldOffSeconds() const { return static_cast<double>(station_->HeldOffUs()) * 1e-6; }

private:
    std::unique_ptr<NetworkNamespace> ns_;
    std::unique_ptr<VethPair> veth_;
    bool started_ = false;
    std::unique_ptr<ChosenCardsPort> port_;
    std::unique_ptr<CorvaDriver> driver_;
    std::unique_ptr<EmulatedDriverScope> scope_;
    RawSocketPort modulePort_;
    std::unique_ptr<PacketAdapter> adapter_;
    std::unique_ptr<ScaledClock> clock_;
    std::unique_ptr<ModuleEmulator> emulator_;
    std::unique_ptr<EmulatorStation> station_;
};

} // namespace

TEST_F(StreamSoakTest, SixtySecondsOfMachineTimeWithoutAnUnderrun)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A stream held to the module's real time: a sanitizer's slowing on two processors starves
    // it, which says nothing of the program. The release suite runs it.
    GTEST_SKIP() << "the stream's timing is not measured under a sanitizer";
#endif
    ASSERT_TRUE(machine->InitInOut());
    machine->recordLevels = true;
    std::string program = "%\nG90 G64 F1200\n";
    for (int i = 0; i < Loops; ++i) program += Loop;
    program += "M30\n";
    const std::int64_t cyclesBefore = Emulator().GetSnapshot().cycles;
    ASSERT_TRUE(RunToEnd(program, std::chrono::seconds(180)));
    EXPECT_EQ(runner.lastError, 0);

    const auto motion = Emulator().GetMotionCounters();
    const std::int64_t cycles = Emulator().GetSnapshot().cycles - cyclesBefore;
    const double machineSeconds = static_cast<double>(cycles) * ModuleEmulator::CycleUs * 1e-6;
    EXPECT_GE(machineSeconds, MachineSeconds) << "module cycles of the run";
    EXPECT_EQ(motion.underruns, 0u);
    EXPECT_EQ(motion.positionsRefused, 0u);

    // The fill level from the moment the buffer first stood at its highest until the last
    // position was handed to the stream. Its highest is the limit on a computer with time
    // to spare; on a busy one the stream may only just keep ahead, and never running dry
    // is what counts.
    const long last = machine->positionsHanded.load();
    const int limit = machine->GetBufferLimit();
    int highest = 0;
    for (const auto& [handed, level] : machine->levels)
        if (handed < last) highest = std::max(highest, level);
    EXPECT_GT(highest, 0) << "the buffer never held a position";
    bool filled = false;
    int lowest = limit;
    for (const auto& [handed, level] : machine->levels) {
        if (handed >= last) break;
        if (level >= std::min(highest, limit - 1)) filled = true;
        if (filled) lowest = std::min(lowest, level);
    }
    double path = 0.0;
    const std::vector<AxisIntVector> points = StreamedPoints();
    for (size_t i = 1; i < points.size(); ++i)
        path += std::hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]) / CountsPerUnit;
    std::printf("stream soak: path %.1f units in %zu points\n", path, points.size());
    std::printf("stream soak: %.1f s of machine time (%lld cycles), %llu positions, fill level max %d, min %d of %d, "
                "underruns %llu\n",
                machineSeconds, static_cast<long long>(cycles),
                static_cast<unsigned long long>(motion.positionsRun), highest, lowest, limit,
                static_cast<unsigned long long>(motion.underruns));
    // What the module's own threads were held off (its time stood still meanwhile), and
    // whether anyone else took the module over (a scan of another program).
    const auto link = Emulator().GetCounters();
    std::printf("stream soak: the module held off %.2f s of its time; %llu RESCOMs, %llu frames of another sender\n",
                ModuleHeldOffSeconds(), static_cast<unsigned long long>(link.rescoms),
                static_cast<unsigned long long>(link.foreignPeer));
    RecordProperty("FillLevelMin", lowest);
    EXPECT_GT(lowest, 0);
}
