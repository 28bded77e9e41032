// The pendants on their real reader thread against the scripted HID transport: a report
// queued on the device reaches the handler (and wheel detents the back end) while the test
// thread plays the GUI thread and sends display reports; deleting the pendant ends and
// joins its reader. One test per kind of reader the pendants use.
#include "pendant/USB_RemoteControl.h"
#include "pendant/USB_XHC.h"
#include "pendant/VAZIREVUR.h"

#include "FakeHidTransport.h"
#include "machine/BackEnd.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Keeps the events queued to it from the reader thread.
class ThreadHandler : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override
    {
        {
            const std::lock_guard guard(lock_);
            events_.emplace_back(static_cast<RCEvent*>(event));
        }
        changed_.notify_all();
    }
    // Waits at most 5 s for an event that `match` accepts.
    template <typename Match>
    bool WaitFor(Match match)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 5s, [&] {
            for (const auto& e : events_)
                if (match(*e)) return true;
            return false;
        });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<RCEvent>> events_;
};

class WheelBackEnd : public BackEnd {
public:
    void SetHandWheelPos(std::uint32_t position, std::uint32_t, std::uint32_t) override
    {
        {
            const std::lock_guard guard(lock_);
            positions_.push_back(position);
        }
        changed_.notify_all();
    }
    bool IsHandWheelJogActive() override { return false; }
    AxisVector GetCurrentPosition() override { return AxisVector(); }
    bool WaitForPosition(std::uint32_t position)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 5s, [&] {
            return std::find(positions_.begin(), positions_.end(), position) != positions_.end();
        });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::uint32_t> positions_;
};

class PendantReaderConcurrencyTest : public testing::Test {
protected:
    void SetUp() override
    {
        HidTransport::Install(transport_);
        ActiveBackEnd.store(&machine_);
    }
    void TearDown() override
    {
        ActiveBackEnd.store(nullptr);
        HidTransport::Install(nullptr);
    }

    std::shared_ptr<FakeHidTransport> transport_ = std::make_shared<FakeHidTransport>();
    WheelBackEnd machine_;
    ThreadHandler window_;
};

bool IsKey(const RCEvent& e, int code, bool pressed)
{
    return e.HasKey() && e.GetKeyCode() == code && e.IsKeyPressed() == pressed;
}

} // namespace

TEST_F(PendantReaderConcurrencyTest, RemoteControlReportsReachTheWindowAndItsDisplayTheDevice)
{
    const std::string path = "/dev/hidraw-rc";
    transport_->AddDevice(FakeHidTransport::Entry(path, 0x015C, 0x0100));
    auto pendant = std::make_unique<USB_RemoteControl>(&window_);
    ASSERT_EQ(pendant->Init(), 1);
    pendant->EnableEventHandler(true, &window_);

    // The GUI thread meanwhile: displays, and a dialog that comes and goes in the handler
    // list the reader walks.
    ThreadHandler dialog;
    transport_->PushReport(path, {0, 128, 128, 0, 2, 0x01, 0, 0}); // key 4 down
    for (int i = 0; i < 20; ++i) {
        pendant->UpdateDisplay();
        pendant->AddEventHandler(&dialog);
        pendant->EnableEventHandler(true, &dialog);
        pendant->RemoveEventHandler(&dialog);
    }
    EXPECT_TRUE(window_.WaitFor([](const RCEvent& e) { return IsKey(e, 5, true); }));
    // The LEDs and the three lines, and the lines again when the report's overrides came
    // in between.
    const auto features = transport_->FeatureReports(path);
    ASSERT_GE(features.size(), 4u);
    EXPECT_EQ(features[0][1], USB_RemoteControl::CommandLeds);
    for (std::size_t i = 1; i < features.size(); ++i) EXPECT_EQ(features[i].size(), USB_RemoteControl::OutputLength);
    pendant.reset();
    EXPECT_EQ(transport_->OpenHandles(path), 0);
}

TEST_F(PendantReaderConcurrencyTest, XhcWheelReachesTheBackEndAndItsDisplayTheSecondCollection)
{
    const std::string path = "/dev/hidraw-xhc";
    transport_->AddDevice(FakeHidTransport::Entry(path, 0x10CE, 0xEB70, -1, 1));
    transport_->AddDevice(FakeHidTransport::Entry(path, 0x10CE, 0xEB70, -1, 2));
    auto pendant = std::make_unique<USB_XHC>(&window_);
    ASSERT_EQ(pendant->Init(), 1);
    pendant->EnableEventHandler(true, &window_);

    transport_->PushReport(path, {4, 0, 0, USB_XHC::SelectorY, 3, 0});
    EXPECT_TRUE(machine_.WaitForPosition(3));
    EXPECT_TRUE(window_.WaitFor([](const RCEvent& e) { return e.GetChangeMask() == RCJogAxis && e.GetAxis() == 1; }));
    EXPECT_TRUE(pendant->UpdateDisplay());
    EXPECT_EQ(transport_->FeatureReports(path).size(), 6u);
    pendant.reset();
    EXPECT_EQ(transport_->OpenHandles(path), 0);
}

TEST_F(PendantReaderConcurrencyTest, WinPcNcWheelInterfaceAndKeyInterfaceBothReachTheirDecoders)
{
    const std::string keys = "/dev/hidraw-fb0";
    const std::string wheels = "/dev/hidraw-fb1";
    transport_->AddDevice(FakeHidTransport::Entry(keys, 0x04D8, 0x0666, 0));
    transport_->AddDevice(FakeHidTransport::Entry(wheels, 0x04D8, 0x0666, 1));
    auto pendant = std::make_unique<VAZIREVUR>(&window_);
    ASSERT_EQ(pendant->Init(), 1);
    pendant->EnableEventHandler(true, &window_);

    // Axis X, continuous, speed 1, all keys released; then key 100 goes down (its bit clear).
    transport_->PushReport(keys, {1, 0, 0, 0, 0, 0x7E, 0x25, 0x51, 0});
    transport_->PushReport(keys, {1, 0, 0, 0, 0, 0x7E, 0x25, 0x11, 0});
    EXPECT_TRUE(window_.WaitFor([](const RCEvent& e) { return IsKey(e, 100, true); }));
    transport_->PushReport(wheels, {2, 4, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(machine_.WaitForPosition(4));
    EXPECT_TRUE(window_.WaitFor([](const RCEvent& e) { return e.GetChangeMask() == RCJogAxis && e.GetAxis() == 0; }));
    pendant.reset();
    EXPECT_EQ(transport_->OpenHandles(keys), 0);
    EXPECT_EQ(transport_->OpenHandles(wheels), 0);
}
