#pragma once

// The machine of a dry run, set up as the program starts on a fresh data root: a new
// temporary folder becomes CORVANTO_DATA, the parameter files are created there and the
// machine views are built. Everything is shut down and the folder removed when the object
// goes.
//
// Without a package the files hold the default configuration, which has no axes and
// crawls at 0.1 units per second, so the dry run completes it: nine axes X Y Z A B C U V
// W on motors 1..9, 1000 steps per unit (a position tolerance of 0.0005), 1000 units per
// second, and soft limits that never stop a program (+-1e9, and switched off on the
// view), and a circle centre tolerance of 0.01 (the two radii of an arc may differ by
// that much).
//
// With a parameter package (a machine set) the package is imported into the data root as
// a first start imports the set the operator chose, macro files included, and the tables
// are then read as the program's start-up reads them: the machine is the set's, with its
// soft limits, its work offset and its tool.

#include <filesystem>
#include <string>
#include <vector>

class MachineState;

class DryRunMachine {
public:
    DryRunMachine();
    // DryRunPackage.cpp.
    explicit DryRunMachine(const std::string& package);
    ~DryRunMachine();
    DryRunMachine(const DryRunMachine&) = delete;
    DryRunMachine& operator=(const DryRunMachine&) = delete;

    // False when the data root could not be made, or the package not read.
    bool IsReady() const { return ready_; }
    // The view the program runs on (the simulated machine's).
    MachineState* View() const;
    // What the import of the package reported (records refused, tables not written).
    const std::vector<std::string>& GetProblems() const { return problems_; }

private:
    // Makes the data root, builds the views and opens the parameter files there.
    bool MakeDataRoot();

    std::filesystem::path root_;
    bool ready_ = false;
    std::vector<std::string> problems_;
};
