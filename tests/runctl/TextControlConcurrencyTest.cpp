#include "runctl/TextControl.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The program view reads lines and file ranges on the GUI thread while the interpreter,
// on the worker thread, appends the macro files a program calls. The main program ends
// just below 10000 keys, so the appends also grow the index by a level.
TEST(TextControlConcurrency, ViewReadsWhileTheInterpreterAppendsFiles)
{
    TempDir dir;
    struct File {
        std::string path;
        int first = 0;
        int lines = 0;
        std::string prefix;
    };
    std::vector<File> files;
    auto make = [&](const std::string& name, int lines, const std::string& prefix) {
        std::string bytes;
        for (int l = 1; l <= lines; ++l) bytes += prefix + std::to_string(l) + "\r\n";
        const int first = files.empty() ? 1 : files.back().first + files.back().lines + 2;
        files.push_back({dir.Write(name, bytes).string(), first, lines, prefix});
    };
    make("main.nc", 9950, "M");
    for (int f = 0; f < 60; ++f) make("macro" + std::to_string(f) + ".txt", 100 + 3 * f, "F" + std::to_string(f) + "L");
    std::map<int, const File*> byFirst;
    for (const auto& f : files) byFirst[f.first] = &f;

    TextControl text;
    ASSERT_EQ(text.LoadFile(files[0].path), 1);

    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<long> linesSeen{0};
    std::thread view([&] {
        unsigned seed = 1;
        while (!done.load()) {
            const int count = text.GetLineCount();
            for (int i = 0; i < 64 && count > 0; ++i) {
                seed = seed * 1103515245u + 12345u;
                // Mostly the newest lines, where the appends happen.
                const int n = i % 2 ? count - 1 - int(seed % 300u % unsigned(count)) : int(seed % unsigned(count));
                const char* line = text.GetLine(n);
                int first = 0, last = 0;
                const bool inFile = text.GetFileLineRange(n, first, last);
                if (!line) continue;
                linesSeen.fetch_add(1, std::memory_order_relaxed);
                const auto it = byFirst.find(first);
                if (!inFile || it == byFirst.end() || last != first + it->second->lines - 1 ||
                    line != it->second->prefix + std::to_string(n - first + 1))
                    wrong.fetch_add(1);
            }
            (void)text.GetMaxLineLength();
        }
    });

    // Let the view get going before the appends start, so that the two really overlap even
    // when the scheduler would otherwise run the whole loading loop first.
    while (linesSeen.load() == 0) std::this_thread::yield();

    // The interpreter: each call loads a macro file and reads it through with the cursor.
    int unexpected = 0;
    for (size_t f = 1; f < files.size(); ++f) {
        if (text.LoadFile(files[f].path) != files[f].first) ++unexpected;
        char* line = nullptr;
        int read = 1;
        while (text.NextLine(line)) ++read;
        if (read != files[f].lines) ++unexpected;
        text.SeekLine(files[0].first);
    }
    done = true;
    view.join();

    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(linesSeen.load(), 0);
    EXPECT_GE(text.GetLineCount(), 10001);
    EXPECT_EQ(text.GetLineCount(), files.back().first + files.back().lines + 1);
}
