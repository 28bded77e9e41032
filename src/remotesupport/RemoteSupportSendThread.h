#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "remotesupport/Composite.h"
#include "remotesupport/RelayClient.h"

// Owns the relay connection of a session and sends the newest capture to the viewer. The
// GUI thread submits frames; a frame submitted while an older one is still waiting replaces
// it, so a slow link skips pictures instead of queueing them. Connects at start and again
// with the next frame after any failure. Stop ends the thread at once, also while it waits
// for the viewer or is blocked in a send.
class RemoteSupportSendThread
{
public:
    RemoteSupportSendThread(std::string host, uint16_t port, std::string token, std::string machineId,
                            std::string caFile = {}, RelayClient::Handlers handlers = {});
    ~RemoteSupportSendThread();

    bool Start(std::string& error);
    void SubmitFrame(const CaptureFrame& frame);
    // A composite not yet encoded: the thread compresses it before sending.
    void SubmitComposite(RawImage composite);
    void Stop();
    std::shared_ptr<RelayClient> Link() const { return client_; }
    // Frames written to the relay so far (for the owner's tests and log).
    uint32_t FramesSent() const { return sent_; }

private:
    void Entry();

    std::string host_;
    uint16_t port_;
    std::string token_;
    std::string machineId_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
    bool pending_ = false;
    CaptureFrame frame_;
    RawImage composite_;  // replaces frame_ when it has an area
    std::shared_ptr<RelayClient> client_;
    std::thread thread_;
    std::atomic<uint32_t> sent_{0};
};
