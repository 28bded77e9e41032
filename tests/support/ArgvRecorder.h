#pragma once

#include "TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// A stand-in program for tests of code that starts other programs: a script that
// records the arguments it was started with (and its working folder), so a test can
// compare what arrived with what was meant to be passed.
class ArgvRecorder {
public:
    // Creates the executable script dir/name; it records into files beside it.
    ArgvRecorder(const TempDir& dir, const std::string& name)
        : program_(dir.Path() / name), record_(dir.Path() / (name + ".args"))
    {
        const std::string out = record_.string();
        dir.Write(name, "#!/bin/sh\n"
                        "out='" + out + "'\n"
                        ": > \"$out.tmp\"\n"
                        "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.tmp\"; done\n"
                        "pwd > \"$out.cwd\"\n"
                        "/bin/mv \"$out.tmp\" \"$out\"\n");
        std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
    }

    const std::filesystem::path& Program() const { return program_; }
    bool WasRun() const { return std::filesystem::exists(record_); }

    // Waits (up to a few seconds) for a run started in the background to finish.
    bool WaitForRun() const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!WasRun() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return WasRun();
    }

    // The arguments of the last run (without the program name).
    std::vector<std::string> Arguments() const
    {
        std::ifstream in(record_, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::string> args;
        for (size_t start = 0; start < bytes.size();) {
            const size_t end = bytes.find('\0', start);
            args.push_back(bytes.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return args;
    }

    std::string WorkingDir() const
    {
        std::ifstream in(record_.string() + ".cwd");
        std::string line;
        std::getline(in, line);
        return line;
    }

private:
    std::filesystem::path program_;
    std::filesystem::path record_;
};
