#include "core/Folders.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Interpreter threads read the macro folder (every macro call) while a dialog on the
// GUI thread stores a new one: each read sees one whole folder, old or new.
TEST(FoldersConcurrencyTest, ReadersSeeWholeFoldersWhileTheyChange)
{
    ScopedEnv data("CORVANTO_DATA", "/data/App");
    const std::string near = "/data/App/machine one/macros";
    const std::string far = "/mnt/usb/some/where/else/macros";
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};

    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const std::string dir = GetMacroDir();
                if (dir != near && dir != far && dir != "/data/App/macros") ++torn;
            }
        });
    }
    for (int i = 0; i < 2000; ++i) SetMacroDir(i % 2 ? near : far);
    stop = true;
    for (auto& t : readers) t.join();
    SetMacroDir("");

    EXPECT_EQ(torn, 0);
}
