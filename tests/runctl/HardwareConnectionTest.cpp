/*
 * Runs the connection loop against a fake host and compares the complete, ordered list of calls
 * with the expected one, so an extra, missing or swapped step fails. The fake feeds the loop from
 * queues and holds the demo mode, which both the loop and the hardware dialog change. Reading the
 * mode and taking a driver error are not recorded, so they do not appear in the expected lists.
 */
#include "runctl/HardwareConnection.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Records every call as a line; the answers come from queues set by the test. The hardware
// dialog writes what the test queued for it, as the real dialog writes "DemoMode".
class FakeConnectionHost : public ConnectionHost {
public:
    int demoMode = 0;
    std::deque<int> openResults;     // OpenModules, in order; empty: 0
    std::deque<int> dialogModes;     // "DemoMode" the dialog writes; empty: unchanged
    std::deque<int> hardwareAnswers; // "Hardware problem" answers; empty: demo
    int errorNumber = 0;
    // Stays set after TakeDriverError, so the same error is reported again at the next query. The
    // last test relies on this when it uses one host for two checks.
    bool hasError = false;
    bool networkOk = true;
    std::vector<std::string> calls;

    int GetDemoMode() override { return demoMode; }
    void SetDemoMode(int mode) override
    {
        calls.push_back("DemoMode " + std::to_string(mode));
        demoMode = mode;
    }
    int OpenModules() override
    {
        calls.push_back("Open");
        // An empty queue counts as a failed attempt, so the driver error tests need not queue a
        // result.
        if (openResults.empty()) return ModulesNotOpened;
        const int result = openResults.front();
        openResults.pop_front();
        return result;
    }
    void DeleteModules() override { calls.push_back("Delete"); }
    bool TakeDriverError(int& number, std::string& text) override
    {
        if (!hasError) return false;
        number = errorNumber;
        text = "driver error " + std::to_string(errorNumber);
        return true;
    }
    void Print(const std::string& text) override { calls.push_back("Print " + text); }
    bool AskNetworkProblem() override
    {
        calls.push_back("AskNetwork");
        return networkOk;
    }
    void CloseWindow() override { calls.push_back("Close"); }
    int AskHardwareProblem() override
    {
        calls.push_back("AskHardware");
        // Demo ends the loop, so a question the test did not expect shows up as a wrong call list
        // and not as endless retries.
        if (hardwareAnswers.empty()) return HardwareDemo;
        const int answer = hardwareAnswers.front();
        hardwareAnswers.pop_front();
        return answer;
    }
    void RunHardwareDialog() override
    {
        calls.push_back("Dialog");
        if (dialogModes.empty()) return;
        // Written directly and not through SetDemoMode, so a "DemoMode" line in the list means
        // that the loop itself changed the mode.
        demoMode = dialogModes.front();
        dialogModes.pop_front();
    }
};

using Calls = std::vector<std::string>;

TEST(HardwareConnectionTest, StartSettingsTakeTheirPaths)
{
    // The rows below fill these members by position, so a new member has to be added to each row
    // at the same place.
    struct Case {
        const char* name;
        int demoMode;
        std::deque<int> open;
        std::deque<int> dialog;
        std::deque<int> answers;
        Calls expected;
        int finalMode;
    };
    // Open results: 0 is not opened, 1 firmware too old, 2 and 3 opened. In "open dialog, which
    // chooses demo" the first attempt takes the 0, the answer makes the loop set mode 0, and the
    // dialog writes 3. The second attempt finds the queue empty and fails, and mode 3 goes to demo
    // without a question: "DemoMode 1", "Delete".
    const std::vector<Case> cases = {
        {"1: demo at once, nothing asked", 1, {}, {}, {}, {}, 1},
        {"0: the dialog comes first", 0, {}, {1}, {}, {"Dialog"}, 1},
        {"0: the dialog configures a module that opens", 0, {2}, {2}, {}, {"Dialog", "Open"}, 2},
        {"2: the module opens", 2, {3}, {}, {}, {"Open"}, 2},
        {"2: module missing, demo chosen", 2, {0}, {}, {HardwareDemo}, {"Open", "AskHardware", "DemoMode 1", "Delete"}, 1},
        {"2: retry until it opens", 2, {0, 0, 2}, {}, {HardwareRetry, HardwareRetry},
         {"Open", "AskHardware", "Open", "AskHardware", "Open"}, 2},
        {"2: open dialog, which chooses demo", 2, {0}, {3}, {HardwareOpenDialog},
         {"Open", "AskHardware", "DemoMode 0", "Dialog", "Open", "DemoMode 1", "Delete"}, 1},
        {"2: firmware too old opens the dialog", 2, {1}, {1}, {}, {"Open", "DemoMode 0", "Dialog"}, 1},
        {"3: one attempt, then demo without asking", 3, {0}, {}, {}, {"Open", "DemoMode 1", "Delete"}, 1},
        {"3: the module opens after all", 3, {2}, {}, {}, {"Open"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case keeps unused answers and recorded calls out of the next one.
        FakeConnectionHost host;
        host.demoMode = c.demoMode;
        host.openResults = c.open;
        host.dialogModes = c.dialog;
        host.hardwareAnswers = c.answers;
        EXPECT_TRUE(RunConnectionLoop(host, true));
        EXPECT_EQ(host.calls, c.expected);
        EXPECT_EQ(host.demoMode, c.finalMode);
    }
}

TEST(HardwareConnectionTest, HardwareMenuShowsTheDialogFirst)
{
    FakeConnectionHost host;
    // At a start, mode 1 would return without a single call, as the first case above shows. The
    // false argument is what brings up the dialog here.
    host.demoMode = 1;
    host.dialogModes = {2};
    host.openResults = {2};
    EXPECT_TRUE(RunConnectionLoop(host, false));
    EXPECT_EQ(host.calls, (Calls{"Dialog", "Open"}));
}

TEST(HardwareConnectionTest, NoNetworkAdapterAsksDemoOrQuit)
{
    // OK: demo mode without the hardware question, also with a module configured.
    FakeConnectionHost demo;
    // With mode 2 a failed attempt normally asks the hardware question; its absence from the list
    // shows that the network answer replaces it.
    demo.demoMode = 2;
    demo.hasError = true;
    demo.errorNumber = NoNetworkAdapterError;
    EXPECT_TRUE(RunConnectionLoop(demo, true));
    EXPECT_EQ(demo.calls, (Calls{"Open", "Print driver error -11", "AskNetwork", "DemoMode 1", "Delete"}));

    // Cancel: the window closes and nothing else of the connection happens.
    FakeConnectionHost quit;
    // Mode 3 would otherwise fall back to demo by itself. Here the result is false and the mode is
    // still 3 afterwards, so quitting leaves the setting as it was.
    quit.demoMode = 3;
    quit.hasError = true;
    quit.errorNumber = NoNetworkAdapterError;
    quit.networkOk = false;
    EXPECT_FALSE(RunConnectionLoop(quit, true));
    EXPECT_EQ(quit.calls, (Calls{"Open", "Print driver error -11", "AskNetwork", "Close"}));
    EXPECT_EQ(quit.demoMode, 3);
}

TEST(HardwareConnectionTest, OtherDriverErrorsArePrintedAndAskTheHardwareQuestion)
{
    FakeConnectionHost host;
    host.demoMode = 2;
    host.hasError = true;
    host.errorNumber = 1;
    // An error with another number is printed but gives the same result as no error at all; only
    // the recorded calls tell the two apart.
    EXPECT_EQ(CheckNetworkProblem(host), NetworkNoProblem);
    EXPECT_EQ(host.calls, (Calls{"Print driver error 1"}));

    FakeConnectionHost none;
    EXPECT_EQ(CheckNetworkProblem(none), NetworkNoProblem);
    EXPECT_TRUE(none.calls.empty());

    // The calls add up over the life of the host, so the line printed by the direct check has to
    // go before the loop is compared.
    host.calls.clear();
    EXPECT_TRUE(RunConnectionLoop(host, true));
    EXPECT_EQ(host.calls, (Calls{"Open", "Print driver error 1", "AskHardware", "DemoMode 1", "Delete"}));
}

} // namespace
