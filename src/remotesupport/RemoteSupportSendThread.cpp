/*
 * Sends screen images to the relay from a thread of its own, so that whoever submits them does not
 * wait for the network. The Submit methods leave the newest image set in a single slot under the
 * mutex and wake Entry, which takes it, encodes a composite if there is one, reconnects when
 * needed and sends. A set that arrives before the last was taken replaces it, so a slow link skips
 * images instead of queueing them.
 */
#include "remotesupport/RemoteSupportSendThread.h"

#include <chrono>

#include <pthread.h>

#include "core/Logging.h"

namespace
{
// Shared by all instances in the process, and counts failed sends too, unlike sent_.
std::atomic<uint32_t> ImageSends{0};

long MillisSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}
} // namespace

RemoteSupportSendThread::RemoteSupportSendThread(std::string host, uint16_t port, std::string token,
                                                 std::string machineId, std::string caFile,
                                                 RelayClient::Handlers handlers)
    : host_(std::move(host)), port_(port), token_(std::move(token)), machineId_(std::move(machineId)),
      client_(std::make_shared<RelayClient>(std::move(caFile), std::move(handlers)))
{
}

RemoteSupportSendThread::~RemoteSupportSendThread() { Stop(); }

bool RemoteSupportSendThread::Start(std::string& error)
{
    try
    {
        // The thread works on this object's members, so the object must stay in place until Stop
        // has joined it.
        thread_ = std::thread([this] { Entry(); });
    }
    catch (const std::system_error&)
    {
        error = "SendThread Create() failed";
        return false;
    }
    return true;
}

void RemoteSupportSendThread::SubmitFrame(const CaptureFrame& frame)
{
    {
        std::lock_guard lock(mutex_);
        frame_ = frame;
        // The slot holds either a frame or a composite; clearing the other keeps an older image
        // from going out with this one.
        composite_ = RawImage();
        pending_ = true;
    }
    wake_.notify_one();
}

void RemoteSupportSendThread::SubmitComposite(RawImage composite)
{
    {
        std::lock_guard lock(mutex_);
        frame_ = CaptureFrame();
        composite_ = std::move(composite);
        pending_ = true;
    }
    wake_.notify_one();
}

// The flag comes first, so the woken thread sees it; the client is then told to stop before the
// join waits. Disconnect follows once the thread is gone. A second call, such as the destructor's,
// finds nothing to join. The worker must not call this, as a thread cannot join itself.
void RemoteSupportSendThread::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    client_->RequestStop();
    client_->AbortSocket();
    if (thread_.joinable())
        thread_.join();
    client_->Disconnect();
}

void RemoteSupportSendThread::Entry()
{
    pthread_setname_np(pthread_self(), "rs-send");
    std::string error;
    auto start = std::chrono::steady_clock::now();
    // A failure here is not final: the loop tries again when the next image set arrives.
    bool ok = client_->Connect(host_, port_, token_, machineId_, error);
    LogMessageIfEnabled(LogUserDebug, "RS: Connect ok=%d ms=%ld", ok ? 1 : 0, MillisSince(start));
    for (;;)
    {
        CaptureFrame frame;
        RawImage composite;
        {
            std::unique_lock lock(mutex_);
            // The predicate also catches a set submitted while this thread was connecting or
            // sending, when nobody was waiting for the notification.
            wake_.wait(lock, [this] { return stop_ || pending_; });
            if (stop_)
                break;
            // Moved out under the lock, so encoding and sending run without it and submitters are
            // not held up.
            frame = std::move(frame_);
            frame_ = CaptureFrame();
            composite = std::move(composite_);
            composite_ = RawImage();
            pending_ = false;
        }
        WindowImage encoded;
        if (EncodeComposite(composite, encoded))
            frame.Images.push_back(std::move(encoded));
        if (!client_->IsConnected())
        {
            start = std::chrono::steady_clock::now();
            ok = client_->Connect(host_, port_, token_, machineId_, error);
            LogMessageIfEnabled(LogUserDebug, "RS: Reconnect ok=%d ms=%ld", ok ? 1 : 0, MillisSince(start));
        }
        // Stop may have come during encoding or a reconnect.
        if (stop_)
            break;
        // Without a connection this set is dropped, so reconnecting is tried at most once per set.
        if (!client_->IsConnected() || frame.Images.empty())
            continue;
        size_t bytes = 0;
        for (const auto& image : frame.Images)
            bytes += image.Pixels.size();
        start = std::chrono::steady_clock::now();
        ok = client_->SendWindowsBlob(frame, error);
        const long ms = MillisSince(start);
        const uint32_t count = ++ImageSends;
        if (ok)
            ++sent_;
        // Logs every 30th send, and any that took 200 ms or more.
        if (count % 30 == 0 || ms >= 200)
            LogMessageIfEnabled(LogUserDebug, "RS: SendWindowsBlob ok=%d windows=%d bytes=%zu ms=%ld", ok ? 1 : 0,
                                static_cast<int>(frame.Images.size()), bytes, ms);
        // Makes the next set start with a fresh connection; the failed one is not sent again.
        if (!ok)
            client_->Disconnect();
    }
}
