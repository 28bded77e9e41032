// The real program started as a user starts it, on an empty data root: it must come up,
// create its parameter files and begin its log.
#include "platform/Process.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

bool WaitFor(const std::function<bool()>& pred, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace

TEST(AppStart, FirstStartOnEmptyDataRootCreatesTheParameterFilesAndTheLog)
{
    TempDataRoot root;
    pid_t pid = 0;
    ASSERT_EQ(StartProcess({CORVANTO2_EXE}, pid), 0);

    const char* files[] = {"ParameterTable.txt", "VariableTable.txt", "ToolTable.txt",
                           "MappingTable.txt",   "GuiSettings.txt",   "Users.txt",
                           "storage.txt",        "SpindleMapping.txt", "LogicArray.txt",
                           "dealer.txt",         "ModbusTable.txt",   "Hotkeys.txt"};
    const bool started = WaitFor(
        [&] {
            for (const char* f : files)
                if (!std::filesystem::exists(root.Path() / f)) return false;
            return root.Read("log.txt").find("start of log") != std::string::npos;
        },
        std::chrono::seconds(30));
    kill(pid, SIGTERM);
    WaitProcess(pid);

    ASSERT_TRUE(started) << "log:\n" << root.Read("log.txt");
    EXPECT_EQ(root.Read("log.txt").rfind("start of log", 0), 0u);
}
