#pragma once

// The choice between the connected module and demo mode when the main window connects the
// hardware: the repeat loop of opening the configured modules, the network check, the
// operator's answer ("Open dialog", "Retry", "Demo mode") and the hardware dialog, driven by
// the general setting "DemoMode" (bit 0 demo, bit 1 a module is configured). The main window
// (Corvanto2FrameConnect.cpp) supplies the host; tests supply fakes. GUI thread only.

#include <string>

// What the window does for the connection loop.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;
    // "DemoMode" of the general configuration.
    virtual int GetDemoMode() = 0;
    virtual void SetDemoMode(int mode) = 0;
    // Opens every configured module: 0 none opened, 1 firmware too old, 2 or more usable.
    virtual int OpenModules() = 0;
    // Forgets every module (demo mode keeps none).
    virtual void DeleteModules() = 0;
    // The driver's error record: false when there is none.
    virtual bool TakeDriverError(int& number, std::string& text) = 0;
    // Prints a line to the message list.
    virtual void Print(const std::string& text) = 0;
    // The "Network problem" question; true for OK (demo mode), false for Cancel (quit).
    virtual bool AskNetworkProblem() = 0;
    // Closes the main window (not forced).
    virtual void CloseWindow() = 0;
    // The "Hardware problem" question: one of HardwareChoice.
    virtual int AskHardwareProblem() = 0;
    // The hardware dialog, which sets "DemoMode" itself.
    virtual void RunHardwareDialog() = 0;
};

// Results of CheckNetworkProblem.
enum NetworkCheckResult { NetworkNoProblem = 2, NetworkDemoChosen = 8, NetworkQuit = 16 };
// Answers of the "Hardware problem" question.
enum HardwareChoice { HardwareOpenDialog = 0, HardwareRetry = 1, HardwareDemo = 2 };
// Module kinds of OpenModules below which no module is usable.
enum ModuleOpenResult { ModulesNotOpened = 0, ModuleFirmwareTooOld = 1, ModuleUsable = 2 };

// The driver's error number for "no network adapter could be opened".
constexpr int NoNetworkAdapterError = -11;

// Prints the driver's error, if any; for "no network adapter" asks the operator whether to
// run in demo mode (NetworkDemoChosen) or to quit (the window is closed, NetworkQuit).
int CheckNetworkProblem(ConnectionHost& host);

// The repeat loop: with `tryFirst` the configured module is opened first, otherwise the
// hardware dialog comes first. Ends with "DemoMode" bit 1 clear (demo or nothing
// configured) or a usable module open. False when the operator chose to quit (the window
// is closing and nothing else of the connection may happen).
bool RunConnectionLoop(ConnectionHost& host, bool tryFirst);
