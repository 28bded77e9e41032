#pragma once

// A loopback TLS relay that plays the viewer's side: each connection runs the script the
// test gives it, frame by frame.

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "remotesupport/RelayProtocol.h"
#include "TlsStub.h"

namespace tlsstub
{
struct Frame
{
    RelayFrameHeader Header;
    ByteBuffer Payload;
};

struct RelayPeer
{
    Connection& Link;

    bool Read(Frame& frame)
    {
        uint8_t head[RelayHeaderSize];
        if (!Link.ReadExact(head, sizeof head) || !DecodeHeader(head, frame.Header))
            return false;
        frame.Payload.resize(frame.Header.Length);
        return frame.Header.Length == 0 || Link.ReadExact(frame.Payload.data(), frame.Payload.size());
    }
    // Frames the viewer sends; `length` may differ from the payload to build bad headers.
    bool Write(uint16_t type, const ByteBuffer& payload, uint32_t magic = RelayMagic, uint16_t version = 1,
               int64_t length = -1)
    {
        RelayFrameHeader header;
        header.Magic = magic;
        header.Version = version;
        header.Type = type;
        header.Length = length < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(length);
        const ByteBuffer head = EncodeHeader(header);
        return Link.WriteAll(head.data(), head.size()) && (payload.empty() || Link.WriteAll(payload.data(), payload.size()));
    }
};

class RelayServer
{
public:
    using Script = std::function<void(RelayPeer&)>;

    RelayServer(const Pki& pki, Script script)
        : script_(std::move(script)), server_(pki.CertFile, pki.KeyFile, [this](Connection& c) {
              RelayPeer peer{c};
              script_(peer);
          })
    {
    }
    uint16_t Port() const { return server_.Port(); }
    int Accepted() const { return server_.Accepted(); }

private:
    Script script_;
    Server server_;
};

// Waits until `done` holds, at most 60 s by the clock; true when it does. The largest
// frame, 64 MiB through TLS and copied on both sides, can take a busy computer under a
// sanitizer longer than ten seconds.
template <typename F> bool WaitFor(F done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}
} // namespace tlsstub
