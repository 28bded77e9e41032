#pragma once

// Keeps the computer awake while the program runs: a machine that moves must not see
// its controller suspend or go idle. The login manager (systemd-logind) grants this as an
// inhibitor lock over D-Bus ("sleep:idle", mode "block"), which holds as long as the file
// descriptor it hands out stays open. Where there is no login manager (a container, a
// system without systemd) the request fails with a reason and the program goes on.
//
// The application takes one at start-up and keeps it for the life of the process. GUI
// thread; the D-Bus call waits at most the given time for the answer.

#include <string>

class StayAwake {
public:
    StayAwake() = default;
    ~StayAwake();
    StayAwake(const StayAwake&) = delete;
    StayAwake& operator=(const StayAwake&) = delete;

    // Asks the login manager on the bus at busAddress (the system bus when empty) for the
    // lock. True when it is held now; false with the reason in problem otherwise.
    bool Acquire(std::string& problem, const std::string& busAddress = {}, int timeoutMs = 1000);
    bool IsHeld() const { return fd_ >= 0; }
    // Gives the lock back; the destructor does the same.
    void Release();

private:
    int fd_ = -1;
};
