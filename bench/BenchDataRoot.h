#pragma once

// The program's parameter files and machine views on a data root of their own, for a
// benchmark: a temporary folder becomes CORVANTO_DATA, and the nine axes X..W sit on
// motors 1..9 at 1000 steps per unit, with the given top speed and travel far beyond any
// benchmark's moves. At the end the views are shut down and the folder is removed. One
// per process, made and destroyed on the benchmark's thread.

#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "core/Parameters.h"
#include "machine/MachineState.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

class BenchDataRoot {
public:
    explicit BenchDataRoot(double maxVelocity)
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "corvanto-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        root_ = tmpl;
        ::setenv("CORVANTO_DATA", root_.c_str(), 1);
        InitMachineStates();
        OpenParameterFiles();
        TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 4, 5, 6, 7, 8, 9}, AxisLayoutSettings{});
        for (AxisParams& axis : TheMachineConfig.Axes) {
            axis.Resolution = 1000.0;
            axis.MaxVelocity = maxVelocity;
            axis.MinPosition = -1e6;
            axis.MaxPosition = 1e6;
        }
        TheMachineConfig.CheckLimits();
    }
    ~BenchDataRoot()
    {
        ShutDownMachineStates();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    BenchDataRoot(const BenchDataRoot&) = delete;
    BenchDataRoot& operator=(const BenchDataRoot&) = delete;

    const std::string& Path() const { return root_; }

private:
    std::string root_;
};
