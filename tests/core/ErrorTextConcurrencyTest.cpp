/*
 * Builds error texts on four threads while the main thread switches the hardware link on and off,
 * and counts every text that is neither of the expected ones.
 */
#include "core/ErrorText.h"

#include "core/HardwareSignalInfo.h"

#include "WxBaseTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class StopPressed : public HardwareSignalInfo {
public:
    // Signal 1 alone is active, which turns the text of -102 into the emergency stop one.
    bool GetInput(int signal) const override { return signal == 1; }
    std::optional<std::string> GetInputSignalName(int) const override { return std::nullopt; }
    bool HasAxis(int) const override { return true; }
    std::string GetAxisName(int) const override { return "X"; }
};

using ErrorTextConcurrencyTest = WxBaseTest;

} // namespace

// Worker threads build texts while the GUI side installs and removes the hardware link:
// each text is whole, either from the link or without it.
TEST_F(ErrorTextConcurrencyTest, TextsBuiltOnWorkersWhileTheLinkChanges)
{
    StopPressed link;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            while (!done) {
                const std::string limit = GetErrorText(Error_t(-102));
                // Either text is right, depending on whether the link was installed at that
                // moment.
                if (limit != "emergency stop switch triggered" && limit != "limit or home switch triggered") ++wrong;
                if (GetErrorText(Error_t(-1044)) != "formula too complex") ++wrong;
            }
        });
    for (int i = 0; i < 2000; ++i) SetHardwareSignalInfo(i % 2 ? &link : nullptr);
    done = true;
    for (auto& w : workers) w.join();
    // The last round, 1999, installs the link, so it must be removed before the local object goes
    // out of scope.
    SetHardwareSignalInfo(nullptr);
    EXPECT_EQ(wrong.load(), 0);
}
