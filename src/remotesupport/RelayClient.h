#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "remotesupport/RelayProtocol.h"

struct ssl_ctx_st;
struct ssl_st;

// One connection to the relay: a TCP socket wrapped in TLS (certificate and host name
// verified, no clear-text fallback). Connect says hello and starts the receive loop, which
// answers pings, notes the viewer's readiness and hands input events and files to the
// owner's handlers. Frames from different threads never interleave (the send lock), and the
// sequence numbers run on across reconnects. Made through std::make_shared, so that work
// queued elsewhere holds a weak reference and finds a destroyed link gone.
class RelayClient : public std::enable_shared_from_this<RelayClient>
{
public:
    struct Rect
    {
        int32_t X = 0, Y = 0, Width = 0, Height = 0;
    };
    // On the receive thread; the record is fresh and, for the mouse, inside the shared
    // rectangle. Screen coordinates are origin + record coordinates.
    using InputHandler = std::function<void(const InputRecord& record, const Rect& origin)>;
    using FileRequestHandler = std::function<void(std::weak_ptr<RelayClient> link)>;
    using FileReceivedHandler = std::function<void(FileRecord file)>;

    struct Handlers
    {
        InputHandler Input;
        FileRequestHandler FileRequest;
        FileReceivedHandler FileReceived;
    };

    explicit RelayClient(std::string caFile = {}, Handlers handlers = {});
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    bool Connect(const std::string& host, uint16_t port, const std::string& token,
                 const std::string& machineId, std::string& error);
    void Disconnect();
    bool IsConnected() const;
    // Waits for the viewer's readiness (ends early on stop), then sends every image.
    bool SendWindowsBlob(const CaptureFrame& frame, std::string& error);
    // Compresses and sends a file record as MsgFileToViewer.
    bool SendFile(const std::string& name, const ByteBuffer& data, std::string& error);
    // Shuts the socket down so that blocked sends and reads return at once.
    void AbortSocket();
    // Ends waits for the viewer and stops the receive loop (used before AbortSocket).
    void RequestStop() { stop_ = true; }
    bool ViewerReady() const { return viewerReady_; }
    uint32_t NextSequence() const { return sequence_; }

    static constexpr int TimeoutMs = 15000;
    // How long the TLS handshake may wait for the relay (TimeoutMs unless set).
    void SetHandshakeTimeout(std::chrono::milliseconds timeout) { handshakeTimeout_ = timeout; }

private:
    std::chrono::milliseconds handshakeTimeout_{TimeoutMs};
    bool SendFrameLocked(uint16_t type, const uint8_t* payload, uint32_t length);
    bool WriteAll(const uint8_t* bytes, size_t count);
    void ReceiveLoop();
    void HandleFrame(const RelayFrameHeader& header, const ByteBuffer& payload);
    void CloseSocket();

    std::string caFile_;
    Handlers handlers_;
    ssl_ctx_st* context_ = nullptr;
    ssl_st* ssl_ = nullptr;
    std::atomic<int> socket_{-1};
    std::mutex sslMutex_;   // every call into the TLS object
    std::mutex sendMutex_;  // one frame or one image set at a time
    std::mutex connectMutex_;
    uint32_t sequence_ = 1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> viewerReady_{false};
    std::atomic<uint64_t> lastImage_{0};
    std::mutex originMutex_;
    Rect origin_;
    std::thread receiver_;
};
