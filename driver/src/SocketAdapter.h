#pragma once

// A card whose frames travel through one socket, a frame a message each way: the raw socket
// of a network card (RawSocketPort) and the socket-pair end of a card of the link helper
// (LinkHelperPort). Receive waits for the socket in a poll with the read time-out; an eventfd
// ends the wait for Wake and Close. What differs between the two, the taking of one frame
// and the check of one to send, is left to the implementation. Threads as PacketPort.h says:
// TakeFrame runs on the receiving thread, MaySend on the sending ones, Failed on the
// receiving thread, Closing on the thread that closes.

#include "driver/src/PacketPort.h"

#include <atomic>

// Microseconds of the wall clock: the time stamp of a capture record.
int64_t WallClockUs();

class SocketAdapter : public PacketAdapter {
public:
    // Closes the socket and the eventfd.
    ~SocketAdapter() override;

    void SetReadTimeout(int milliseconds) override;
    int Receive(uint8_t* buffer, uint32_t capacity) override;
    bool Send(const uint8_t* frame, uint32_t length) override;
    void Wake() override;
    void Close() override;

protected:
    // Takes both descriptors; `sendFlags` go with every send.
    SocketAdapter(std::string name, const MacAddress& mac, int socket, int wake, int sendFlags);

    int Socket() const { return socket_; }

    // What TakeFrame found instead of a frame.
    static constexpr long FrameSkipped = -1;   // one frame left out; more may wait
    static constexpr long NothingWaiting = -2;
    static constexpr long SocketEnded = -3;    // failed, or its other end has gone

    // Reads the next frame waiting on the socket, without waiting, into `frame` (room for
    // MaxFrameBytes): the bytes it put there, and the frame's length on the wire in
    // `wireLength`; or one of the values above.
    virtual long TakeFrame(uint8_t* frame, uint32_t& wireLength) = 0;
    // Whether a frame of a length Send takes may go out here.
    virtual bool MaySend(const uint8_t*, uint32_t) const { return true; }
    // Once Receive found the socket failed or ended, before it returns -1.
    virtual void Failed() {}
    // Once Close has marked the card closed, before it wakes a waiting Receive.
    virtual void Closing() {}

private:
    const int socket_;
    const int wake_;
    const int sendFlags_;
    std::atomic<int> timeoutMs_{DefaultReadTimeoutMs};
    std::atomic<bool> closed_{false};
};
