// libFuzzer target over the scanner, the formula reader, the condition compiler and the
// print lists (see FuzzInput.h). Built with clang when it is available and run by CTest
// for a bounded time; run it by hand for longer:
//   build/debug/tests/interpreter/interpreter_fuzz -max_total_time=600 CORPUS_DIR SEED_DIR

#include "../FuzzInput.h"

#include "FuzzFolder.h"

#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

MachineState* view = nullptr;
QuietLog* quiet = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A private data root, so that no variable of a real installation is ever read.
    setenv("CORVANTO_DATA", MakeFuzzFolder().c_str(), 1);

    quiet = new QuietLog;
    TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 4, 5, 6, 7, 8, 9}, AxisLayoutSettings{});
    TheMachineConfig.PositionTolerance = 1e-4;
    view = new MachineState("Fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunFuzzInput(std::string(reinterpret_cast<const char*>(data), size), *view);
    return 0;
}
