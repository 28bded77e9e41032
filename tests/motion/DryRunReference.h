#pragma once

// The programmed path of a G-code program as nc-dryrun prints it (the tool runs as a
// child process), and where the corpus programs are: what the planner's corpus tests
// and the real machine's end-to-end run compare against.

#include "TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

#ifndef CORVANTO_NC_DRYRUN
#define CORVANTO_NC_DRYRUN "nc-dryrun"
#endif

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What nc-dryrun prints for the program (its exit status 0 or 1: a clean run or one
// that ended with an error).
inline std::string RunDryRun(const std::filesystem::path& program, const std::filesystem::path& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string tool = CORVANTO_NC_DRYRUN;
    std::string file = program.string();
    char* argv[] = {tool.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << "cannot start " << tool;
    if (error != 0) return "";
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << tool << " failed on " << file;
    return ReadFile(output);
}

#ifndef CORVANTO_SOURCE_TEST_DATA
#define CORVANTO_SOURCE_TEST_DATA "tests/data"
#endif

// The corpus is listed when the tests are, and ctest lists them without the tests'
// environment: the source tree's data folder unless CORVANTO_TEST_DATA names one.
inline std::filesystem::path CorpusFolder(const char* folder)
{
    if (std::getenv("CORVANTO_TEST_DATA")) return TestDataPath(folder);
    return std::filesystem::path(CORVANTO_SOURCE_TEST_DATA) / folder;
}

