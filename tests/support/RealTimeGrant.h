#pragma once

// What the system grants a thread of this process in the real-time round-robin class, found
// by asking the scheduler directly (not through the program's own request), so that a test
// can tell "the system grants none" from "the program did not ask".

#include <pthread.h>
#include <sched.h>

#include <thread>

// The highest real-time priority, up to `priority`, that a new thread of this process gets
// in SCHED_RR; 0 when it gets none. The probing thread ends with the answer.
inline int RealTimeGrantedUpTo(int priority)
{
    int granted = 0;
    std::thread([&] {
        for (int p = priority; p > 0; --p) {
            sched_param param{};
            param.sched_priority = p;
            if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0) {
                granted = p;
                return;
            }
        }
    }).join();
    return granted;
}
