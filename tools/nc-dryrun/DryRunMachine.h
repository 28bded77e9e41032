#pragma once

// The machine of a dry run, set up as the program starts on a fresh data root: a new
// temporary folder becomes CORVANTO_DATA, the parameter files are created there and
// loaded with the default configuration, and the machine views are built. An empty
// configuration has no axes and crawls at 0.1 units per second, so the dry run completes
// it: nine axes X Y Z A B C U V W on motors 1..9, 1000 steps per unit (a position
// tolerance of 0.0005), 1000 units per second, and soft limits that never stop a program
// (+-1e9, and switched off on the view), and a circle centre tolerance of 0.01 (the two
// radii of an arc may differ by that much). Everything is shut down and the folder
// removed when the object goes.

#include <filesystem>

class MachineState;

class DryRunMachine {
public:
    DryRunMachine();
    ~DryRunMachine();
    DryRunMachine(const DryRunMachine&) = delete;
    DryRunMachine& operator=(const DryRunMachine&) = delete;

    // False when the data root could not be made.
    bool IsReady() const { return ready_; }
    // The view the program runs on (the simulated machine's).
    MachineState* View() const;

private:
    std::filesystem::path root_;
    bool ready_ = false;
};
