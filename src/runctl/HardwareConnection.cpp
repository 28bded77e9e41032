/*
 * Repeats connecting and the hardware dialog until a module is usable, the demo mode no longer
 * asks for one, or the operator quits. The demo mode kept by the host steers the loop, and both
 * the dialog and the failure handling change it. True thus means "go on", possibly without
 * hardware; false follows only a quit.
 */
#include "runctl/HardwareConnection.h"

namespace {

constexpr int ModuleBit = 2;
constexpr int DemoNothingConfigured = 0;
constexpr int DemoOn = 1;
constexpr int DemoChosenInDialog = 3;

} // namespace

int CheckNetworkProblem(ConnectionHost& host)
{
    int number = 0;
    std::string text;
    if (!host.TakeDriverError(number, text)) return NetworkNoProblem;
    host.Print(text);
    // Other driver errors are only printed; the caller then handles the failed connection as
    // usual.
    if (number != NoNetworkAdapterError) return NetworkNoProblem;
    if (host.AskNetworkProblem()) return NetworkDemoChosen;
    host.CloseWindow();
    return NetworkQuit;
}

bool RunConnectionLoop(ConnectionHost& host, bool tryFirst)
{
    bool tryConnect = tryFirst;
    do {
        if (tryConnect && (host.GetDemoMode() & ModuleBit)) {
            const int kind = host.OpenModules();
            if (kind >= ModuleUsable) return true;
            const int network = CheckNetworkProblem(host);
            if (network == NetworkQuit) return false;
            int choice = 0;
            // Mode 3 contains ModuleBit, so a connection is tried, but its failure falls back to
            // demo without a question.
            if (network != NetworkNoProblem || host.GetDemoMode() == DemoChosenInDialog)
                choice = HardwareDemo;
            else if (kind == ModuleFirmwareTooOld)
                choice = HardwareOpenDialog;
            else
                choice = host.AskHardwareProblem();
            if (choice == HardwareDemo) {
                host.SetDemoMode(DemoOn);
                host.DeleteModules();
            } else if (choice == HardwareOpenDialog) {
                // This value makes the next block open the dialog in the same pass.
                host.SetDemoMode(DemoNothingConfigured);
            } else {
                // The mode still has ModuleBit, so the loop runs again.
                continue; // retry: straight to the loop condition
            }
        }
        if (!tryConnect || host.GetDemoMode() == DemoNothingConfigured) {
            host.RunHardwareDialog();
            tryConnect = true;
        }
    } while (host.GetDemoMode() & ModuleBit);
    return true;
}
