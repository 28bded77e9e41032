#pragma once

// The link helper served on a thread of the test over a socket pair, as the helper program
// serves its raw sockets: ServeLinkHelper on the cards of the test's port, and the window's
// port to it (or, bare, the window's end of the control socket for the test to speak
// through). End() ends the helper as its process's end would.

#include "LinkTestSupport.h"

#include "driver/src/LinkHelper.h"
#include "driver/src/LinkHelperPort.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ServedHelper {
public:
    explicit ServedHelper(PacketPort& cards, bool bare = false)
    {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        helperEnd_ = pair[1];
        thread_ = std::thread([this, &cards] { ServeLinkHelper(helperEnd_, cards, {}, &counters_); });
        if (!bare) {
            window_ = std::make_unique<LinkHelperPort>(pair[0]);
            return;
        }
        control_ = pair[0];
        std::vector<uint8_t> hello;
        EXPECT_GT(ReceiveHelperMessage(control_, hello, 5000), 0);
    }
    ~ServedHelper()
    {
        window_.reset();
        if (control_ >= 0) ::close(control_);
        End();
        thread_.join();
        ::close(helperEnd_);
    }

    LinkHelperPort& Window() { return *window_; }
    int Control() const { return control_; }
    const LinkHelperCounters& Counters() const { return counters_; }
    // The helper ends as its process would: its control socket and every card close.
    void End() { ::shutdown(helperEnd_, SHUT_RDWR); }

    // A request through the bare control socket and its answer's first byte (0 when none
    // came); the descriptor that came with it, if any, in `passed`.
    uint8_t Ask(const std::vector<uint8_t>& request, int* passed = nullptr)
    {
        std::vector<uint8_t> reply;
        if (!SendHelperMessage(control_, request)) return 0;
        return ReceiveHelperMessage(control_, reply, 5000, passed) > 0 ? reply[0] : 0;
    }

private:
    LinkHelperCounters counters_;
    int helperEnd_ = -1;
    int control_ = -1;
    std::thread thread_;
    std::unique_ptr<LinkHelperPort> window_;
};


// What the port's handler is told of the helper's end, from whichever thread tells it.
class EndedTexts {
public:
    explicit EndedTexts(LinkHelperPort& port)
    {
        port.SetEndedHandler([this](const std::string& text) {
            std::lock_guard lock(mutex_);
            texts_.push_back(text);
        });
    }

    // Waits (at most 5 s) until it has been told; everything told by then.
    std::vector<std::string> WaitTold()
    {
        WaitUntilTrue([this] {
            std::lock_guard lock(mutex_);
            return !texts_.empty();
        });
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
};
