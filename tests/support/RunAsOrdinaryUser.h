#pragma once

// Acting as an operator would: root writes into any folder, an operator does not. A test
// of what a folder the program may not write does runs the program's part as "nobody".

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <sys/types.h>
#include <unistd.h>

// While it lives, a process running as root acts as the user "nobody" (the effective ids
// only; root comes back afterwards). Any other user stays as it is.
class RunAsOrdinaryUser {
public:
    static constexpr uid_t Nobody = 65534;
    RunAsOrdinaryUser()
    {
        if (geteuid() != 0) return;
        switched_ = setegid(Nobody) == 0 && seteuid(Nobody) == 0;
        EXPECT_TRUE(switched_) << "acting as an ordinary user";
    }
    ~RunAsOrdinaryUser()
    {
        if (!switched_) return;
        EXPECT_EQ(seteuid(0), 0);
        EXPECT_EQ(setegid(0), 0);
    }
    RunAsOrdinaryUser(const RunAsOrdinaryUser&) = delete;
    RunAsOrdinaryUser& operator=(const RunAsOrdinaryUser&) = delete;

private:
    bool switched_ = false;
};

// While it lives, everyone may read and enter the folder and nobody but root may write in
// it (mode 0555); then it has its mode back.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder)
        : folder_(std::move(folder)), before_(std::filesystem::status(folder_).permissions())
    {
        using std::filesystem::perms;
        std::filesystem::permissions(folder_, perms::owner_read | perms::owner_exec | perms::group_read |
                                                  perms::group_exec | perms::others_read | perms::others_exec);
    }
    ~ReadOnlyFolder() { std::filesystem::permissions(folder_, before_); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::filesystem::path folder_;
    std::filesystem::perms before_;
};
