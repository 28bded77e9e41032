// On a busy computer the system optimiser waits for the processor load to settle after the
// start: the main window stands and takes the operator's clicks meanwhile, its status bar
// says what it waits for and at what load, and the wait ends when the load falls.
#include "FrameFixture.h"

#include "app/FrameIds.h"
#include "app/SystemOptimizer.h"
#include "platform/OptimizerPlatform.h"

#include <wx/notebook.h>
#include <wx/statusbr.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace FrameIds;

namespace {

// A computer that is busy at `busyPercent` until told otherwise, and offers nothing to
// stop, end or switch.
class BusyComputer : public OptimizerPlatform {
public:
    std::atomic<int> busyPercent{80};

    bool IsRunningAsAdmin() override { return false; }
    bool OpenServiceManager(unsigned& error) override
    {
        error = 5;
        return false;
    }
    void CloseServiceManager() override {}
    ServiceAnswer OpenService(const std::string&) override { return {ServiceResult::NotFound, 0}; }
    bool QueryService(const std::string&, ServiceState& state) override
    {
        state = ServiceState::Unknown;
        return false;
    }
    ServiceAnswer StopService(const std::string&) override { return {ServiceResult::NotFound, 0}; }
    ServiceAnswer StartService(const std::string&) override { return {ServiceResult::NotFound, 0}; }
    bool ListProcesses(std::vector<ProcessEntry>&) override { return false; }
    int OwnProcessId() override { return 1; }
    int TerminateProcess(int) override { return 1; }
    void WaitProcessEnd(int, unsigned) override {}
    int SetHighPriority() override { return 1; }
    bool RestorePriority() override { return true; }
    bool PreventSleep() override { return false; }
    void AllowSleep() override {}
    PowerProfileResult SetPerformanceProfile() override { return PowerProfileResult::Unavailable; }
    bool RestorePowerProfile() override { return true; }
    bool IsPortableDevice() override { return false; }
    bool IsOnBatteryPower() override { return false; }
    // 1000 ticks a sample, of which the busy share.
    bool ReadSystemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user) override
    {
        ticks_ += 1000;
        idleTicks_ += 1000 - 10 * static_cast<uint64_t>(busyPercent.load());
        idle = idleTicks_;
        kernel = ticks_ - 1;
        user = 1;
        return true;
    }
    uint32_t TickMs() override
    {
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    void SleepMs(unsigned ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    uint64_t ticks_ = 0;
    uint64_t idleTicks_ = 0;
};

class LoadWaitFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        auto computer = std::make_unique<BusyComputer>();
        computer_ = computer.get();
        optimizer_ = std::make_unique<SystemOptimizer>(std::move(computer), std::vector<SystemOptimizer::ServiceRow>{},
                                                       std::vector<std::string>{});
        TheSystemOptimizer = optimizer_.get();
        Corvanto2FrameTest::SetUp();
    }
    void TearDown() override
    {
        Corvanto2FrameTest::TearDown();
        TheSystemOptimizer = nullptr;
        optimizer_.reset();
    }
    std::string Status() { return frame->GetStatusBar()->GetStatusText(1).utf8_string(); }

    BusyComputer* computer_ = nullptr;
    std::unique_ptr<SystemOptimizer> optimizer_;
};

} // namespace

TEST_F(LoadWaitFrameTest, TheWindowIsUsableWhileTheLoadSettlesAndSaysWhatItWaitsFor)
{
    // The window stands and says it waits, with the load it sees.
    EXPECT_TRUE(frame->IsShown());
    ASSERT_TRUE(PumpUntil([&] { return Status() == "Waiting for CPU load: 80 %"; })) << Status();
    EXPECT_EQ(LogCount("Optimisation finished"), 0) << "still waiting";

    // The operator's click is taken meanwhile: the jog page comes up.
    wxCommandEvent jogPage(wxEVT_MENU, ID_TOOL_JOG);
    frame->GetEventHandler()->ProcessEvent(jogPage);
    auto* pages = dynamic_cast<wxNotebook*>(frame->FindWindow(ID_NOTEBOOK1));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->GetSelection(), 1);
    EXPECT_EQ(LogCount("Optimisation finished"), 0) << "the click came while it waited";

    // The load falls: the wait ends after its samples below the threshold, the status
    // bar is cleared.
    computer_->busyPercent = 2;
    ASSERT_TRUE(PumpUntil([&] { return LogCount("Optimisation finished") == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(LogCount("CPU steady below"), 1);
    EXPECT_TRUE(PumpUntil([&] { return Status().empty(); })) << Status();
}
