#pragma once

#include <gtest/gtest.h>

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
