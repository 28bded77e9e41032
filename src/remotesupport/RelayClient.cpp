/*
 * Runs one TLS link to a relay on a non-blocking socket, using poll and deadlines where a call has
 * to wait. Connect opens the socket, completes the handshake, sends the hello and starts
 * ReceiveLoop on its own thread, which cuts the byte stream into frames for HandleFrame. Outgoing
 * frames pass through SendFrameLocked and WriteAll under sendMutex_; sslMutex_ guards the TLS
 * object shared by reader and writers and is taken after sendMutex_ where both are held.
 * SendWindowsBlob records the image time and origin by which HandleFrame judges later input.
 */
#include "remotesupport/RelayClient.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "core/Logging.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events`, at most `ms`; false on time-out or error.
bool WaitSocket(int fd, short events, int ms)
{
    pollfd entry{fd, events, 0};
    // A hang-up (POLLHUP) still counts as ready; the caller's next call on the socket then reports
    // it.
    return ::poll(&entry, 1, ms) > 0 && (entry.revents & (POLLERR | POLLNVAL)) == 0;
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative: poll takes a negative time-out as waiting without end, while 0 makes it look
    // once and return.
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string TlsErrorText()
{
    const unsigned long code = ERR_get_error();
    char text[256] = "unknown";
    if (code != 0)
        ERR_error_string_n(code, text, sizeof text);
    // Takes the oldest queued error and drops the rest. Leftovers would turn up in a later message
    // and could mislead SSL_get_error, which looks at the same per-thread queue.
    ERR_clear_error();
    return text;
}

bool IsAddressLiteral(const std::string& host)
{
    // Sixteen bytes hold the larger of the two forms, an IPv6 address; only the return value is
    // used.
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// A non-blocking TCP connection to one of the host's addresses, or -1.
int ConnectTcp(const std::string& host, uint16_t port, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list)
    {
        error = "getaddrinfo failed";
        return -1;
    }
    int fd = -1;
    // Addresses are tried in the resolver's order until one connects, each with its own time-out:
    // three silent ones can take 45 s.
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next)
    {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect usually returns at once with EINPROGRESS. Becoming writable only
        // says that the attempt has ended, so SO_ERROR is read to learn whether it succeeded.
        if (result != 0 && errno == EINPROGRESS && WaitSocket(fd, POLLOUT, RelayClient::TimeoutMs))
        {
            int soError = 0;
            socklen_t length = sizeof soError;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            result = soError == 0 ? 0 : -1;
        }
        if (result != 0)
        {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(list);
    if (fd < 0)
        error = "connect failed";
    return fd;
}
} // namespace

RelayClient::RelayClient(std::string caFile, Handlers handlers)
    : caFile_(std::move(caFile)), handlers_(std::move(handlers))
{
    // TLS writes to the socket with plain write(): a relay that has gone away must give a
    // failed send, not end the program by SIGPIPE.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
}

RelayClient::~RelayClient()
{
    Disconnect();
    if (context_)
        SSL_CTX_free(context_);
}

bool RelayClient::IsConnected() const { return socket_ >= 0 && connected_; }

bool RelayClient::Connect(const std::string& host, uint16_t port, const std::string& token,
                          const std::string& machineId, std::string& error)
{
    std::lock_guard connectLock(connectMutex_);
    viewerReady_ = false;
    error.clear();
    // Ends an earlier link first: assigning a new thread to receiver_ while it still holds a
    // joinable one would terminate the program.
    Disconnect();
    // The context is built once and kept for reconnects. A failed setup frees it and resets the
    // pointer, so the next Connect builds it again.
    if (!context_)
    {
        context_ = SSL_CTX_new(TLS_client_method());
        if (!context_)
        {
            error = "TLS setup failed: " + TlsErrorText();
            return false;
        }
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        const int loaded = caFile_.empty() ? SSL_CTX_set_default_verify_paths(context_)
                                           : SSL_CTX_load_verify_locations(context_, caFile_.c_str(), nullptr);
        if (loaded != 1)
        {
            error = "TLS setup failed: " + TlsErrorText();
            SSL_CTX_free(context_);
            context_ = nullptr;
            return false;
        }
    }
    const int fd = ConnectTcp(host, port, error);
    if (fd < 0)
        return false;
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, fd);
    // Partial writes let SSL_write return after part of a chunk, and WriteAll then moves on by the
    // count it reports.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Certificates list IP addresses and host names separately, so a literal needs the address
    // check. The server name extension is sent for host names only, as it does not allow literals.
    if (IsAddressLiteral(host))
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    else
    {
        SSL_set_tlsext_host_name(ssl, host.c_str());
        SSL_set1_host(ssl, host.c_str());
    }
    // One deadline spans the whole handshake; each wait below gets only what is left of it.
    const auto deadline = Clock::now() + handshakeTimeout_;
    for (;;)
    {
        const int result = SSL_connect(ssl);
        if (result == 1)
            break;
        const int reason = SSL_get_error(ssl, result);
        const bool waiting = reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE;
        const bool again = waiting
            && WaitSocket(fd, reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, RemainingMs(deadline));
        if (!again)
        {
            // Must be read before SSL_free. A refused certificate then gives its own reason, and
            // other failures take theirs from the error queue.
            const long verify = SSL_get_verify_result(ssl);
            if (waiting)
                // A relay that takes the connection and then says nothing.
                error = "TLS handshake failed: the relay did not answer within "
                    + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(handshakeTimeout_).count())
                    + " s";
            else
                error = "TLS handshake failed: "
                    + (verify != X509_V_OK ? std::string(X509_verify_cert_error_string(verify)) : TlsErrorText());
            // ssl_ and socket_ are not set yet, so Disconnect could not release these two; this
            // path has to do it.
            SSL_free(ssl);
            ::close(fd);
            return false;
        }
    }
    {
        std::lock_guard lock(sslMutex_);
        ssl_ = ssl;
        socket_ = fd;
    }
    // 0 stands for no image sent on this link: input is refused until SendWindowsBlob has set a
    // time.
    lastImage_ = 0;
    const std::string hello = BuildHelloText(token, machineId);
    bool sent = false;
    {
        std::lock_guard lock(sendMutex_);
        sent = SendFrameLocked(MsgHello, reinterpret_cast<const uint8_t*>(hello.data()),
                               static_cast<uint32_t>(hello.size()));
    }
    if (!sent)
    {
        error = "send hello failed";
        Disconnect();
        return false;
    }
    // The Disconnect above left stop_ set. It must be cleared before the thread starts, or
    // ReceiveLoop would end at once.
    stop_ = false;
    connected_ = true;
    viewerReady_ = false;
    receiver_ = std::thread([this] { ReceiveLoop(); });
    return true;
}

// SSL_free leaves a descriptor given by SSL_set_fd open, so it is closed separately. Holding
// sslMutex_ keeps the object from being freed in the middle of a read or write, and the exchange
// to -1 makes a second call do nothing.
void RelayClient::CloseSocket()
{
    std::lock_guard lock(sslMutex_);
    const int fd = socket_.exchange(-1);
    if (ssl_)
    {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (fd >= 0)
        ::close(fd);
}

void RelayClient::Disconnect()
{
    stop_ = true;
    connected_ = false;
    // shutdown wakes a poll on the socket but keeps the descriptor number taken. Closing waits
    // until after the join, as the number could otherwise be reused while the receive thread still
    // polls it.
    const int fd = socket_.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    // A thread cannot join itself, so a call made on the receive thread skips the join.
    if (receiver_.joinable() && receiver_.get_id() != std::this_thread::get_id())
        receiver_.join();
    CloseSocket();
    viewerReady_ = false;
}

void RelayClient::AbortSocket()
{
    const int fd = socket_.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

bool RelayClient::WriteAll(const uint8_t* bytes, size_t count)
{
    // Covers all bytes of this call, however many waits they need. SendFrameLocked calls this once
    // for the header and once for the payload, so each has its own 15 s.
    const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (count > 0)
    {
        int result = 0, reason = SSL_ERROR_SSL, fd = -1;
        {
            // Held for one write attempt only and released before the wait below, so that
            // ReceiveLoop can read while a send is held up.
            std::lock_guard lock(sslMutex_);
            if (!ssl_)
                return false;
            fd = socket_;
            // At most 1 MiB a call, which also keeps the size within the int that SSL_write takes.
            const int chunk = static_cast<int>(std::min<size_t>(count, 1 << 20));
            result = SSL_write(ssl_, bytes, chunk);
            if (result <= 0)
                reason = SSL_get_error(ssl_, result);
        }
        if (result > 0)
        {
            bytes += result;
            count -= static_cast<size_t>(result);
            continue;
        }
        if (reason != SSL_ERROR_WANT_WRITE && reason != SSL_ERROR_WANT_READ)
            return false;
        // TLS may have to read before it can go on writing, so the wait follows the reason given
        // and not the direction of the call.
        if (!WaitSocket(fd, reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, RemainingMs(deadline)))
            return false;
    }
    return true;
}

// The caller must hold sendMutex_: it guards sequence_ and keeps the header and payload, two
// separate writes, together on the stream. A null payload sends a bare header with length 0. The
// sequence number is used up even when the write fails.
bool RelayClient::SendFrameLocked(uint16_t type, const uint8_t* payload, uint32_t length)
{
    RelayFrameHeader header;
    header.Type = type;
    header.Length = payload ? length : 0;
    header.Sequence = sequence_++;
    header.TimeStamp = NowMicros();
    const ByteBuffer bytes = EncodeHeader(header);
    if (!WriteAll(bytes.data(), bytes.size()))
        return false;
    return header.Length == 0 || WriteAll(payload, header.Length);
}

void RelayClient::ReceiveLoop()
{
    pthread_setname_np(pthread_self(), "rs-receive");
    // Bytes received but not yet handled. A frame may arrive in several reads, and one read may
    // bring several frames.
    ByteBuffer buffer;
    std::vector<uint8_t> chunk(65536);
    while (!stop_)
    {
        int result = 0, reason = SSL_ERROR_SSL, fd = -1;
        {
            std::lock_guard lock(sslMutex_);
            if (!ssl_)
                break;
            fd = socket_;
            result = SSL_read(ssl_, chunk.data(), static_cast<int>(chunk.size()));
            if (result <= 0)
                reason = SSL_get_error(ssl_, result);
        }
        if (result <= 0)
        {
            if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE)
            {
                pollfd entry{fd, static_cast<short>(reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
                // The 200 ms limit lets the loop notice stop_ when RequestStop has set it and
                // nothing arrives on the socket.
                if (::poll(&entry, 1, 200) < 0 || (entry.revents & (POLLERR | POLLNVAL)))
                    break;
                continue;
            }
            break;
        }
        buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + result);
        size_t start = 0;
        while (!stop_ && buffer.size() - start >= RelayHeaderSize)
        {
            RelayFrameHeader header;
            if (!DecodeHeader(buffer.data() + start, header))
            {
                start += RelayHeaderSize;  // go on after the refused header
                continue;
            }
            // The frame is not complete yet: with a length of 100 and only 90 payload bytes here,
            // start stays at the header, which is decoded again after the next read. DecodeHeader
            // has limited Length, so the wait for one frame cannot grow the buffer without bound.
            if (buffer.size() - start - RelayHeaderSize < header.Length)
                break;
            const auto first = buffer.begin() + static_cast<std::ptrdiff_t>(start + RelayHeaderSize);
            const ByteBuffer payload(first, first + header.Length);
            start += RelayHeaderSize + header.Length;
            HandleFrame(header, payload);
        }
        // Handled bytes are removed once per read, not once per frame, which saves moving the rest
        // each time.
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(start));
    }
    // A broken link ends like a disconnect: waits for the viewer end too.
    stop_ = true;
    connected_ = false;
    viewerReady_ = false;
    // Only shuts down, so that a sender waiting in poll wakes. The thread stays joinable, and the
    // descriptor and TLS object stay allocated until Disconnect releases them.
    const int fd = socket_.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

// Runs on the receive thread, so a slow handler, or a wait for sendMutex_ during an image set,
// also delays the reading of further frames.
void RelayClient::HandleFrame(const RelayFrameHeader& header, const ByteBuffer& payload)
{
    static const uint8_t one = 1;
    switch (header.Type)
    {
    case MsgViewerReady:
    {
        // Releases the waiting loop in SendWindowsBlob.
        viewerReady_ = true;
        std::lock_guard lock(sendMutex_);
        if (socket_ >= 0 && SendFrameLocked(MsgClientReady, &one, 1))
            LogMessageIfEnabled(7, "RS: Sent MsgClientReady");
        break;
    }
    case MsgPing:
    {
        std::lock_guard lock(sendMutex_);
        SendFrameLocked(MsgPong, &one, 1);
        break;
    }
    case MsgFileRequest:
        if (handlers_.FileRequest)
            handlers_.FileRequest(weak_from_this());
        break;
    case MsgFileFromViewer:
    {
        FileRecord file;
        // A record that does not decode is dropped without an answer, and the link goes on.
        if (handlers_.FileReceived && DecodeFileRecord(payload.data(), payload.size(), file))
            handlers_.FileReceived(std::move(file));
        break;
    }
    case MsgInputEvent:
    {
        InputRecord record;
        if (!handlers_.Input || !DecodeInputRecord(payload.data(), payload.size(), record)
            || !IsInputTaken(record, lastImage_, NowMicros()))
            break;
        Rect origin;
        {
            // Copied under the lock so that the handler runs without holding it.
            std::lock_guard lock(originMutex_);
            origin = origin_;
        }
        // Only actions 1 to 4 are tied to a place; any other action goes on whatever its
        // coordinates say.
        const bool pointer = record.Action >= 1 && record.Action <= 4;
        // Record coordinates count from the origin's corner, with the far edge excluded: for a
        // width of 800, 799 is inside and 800 outside.
        const bool outside = record.X < 0 || record.Y < 0 || record.X >= origin.Width || record.Y >= origin.Height;
        if (pointer && outside)
        {
            // A release outside the windows still ends the press, at the nearest edge.
            if (record.Action != static_cast<uint8_t>(InputAction::ButtonUp) || origin.Width <= 0 || origin.Height <= 0)
                break;
            record.X = std::clamp(record.X, 0, origin.Width - 1);
            record.Y = std::clamp(record.Y, 0, origin.Height - 1);
        }
        handlers_.Input(record, origin);
        break;
    }
    default:
        break;
    }
}

bool RelayClient::SendWindowsBlob(const CaptureFrame& frame, std::string& error)
{
    // Waits without sendMutex_, so HandleFrame can still answer pings. When stopped it returns
    // false and leaves `error` as it was.
    while (!viewerReady_)
    {
        if (stop_)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    error.clear();
    if (socket_ < 0)
    {
        error = "not connected";
        return false;
    }
    // An empty frame counts as sent and leaves the origin and image time unchanged.
    if (frame.Images.empty())
        return true;
    // Held for the whole set, so no other frame comes between its images.
    std::lock_guard lock(sendMutex_);
    {
        std::lock_guard originLock(originMutex_);
        // The first image's rectangle becomes the one against which incoming pointer input is
        // checked.
        const auto& first = frame.Images.front();
        origin_ = {first.X, first.Y, first.Width, first.Height};
    }
    // Stamped before the images go out: a viewer may answer the first of them at once, and
    // its input can reach the reading thread before this one is scheduled again. And again
    // once they are out: the viewer sees the set when its last byte has arrived, and a send
    // that took long on a busy link must not age the answers to it.
    lastImage_ = NowMicros();
    for (const auto& image : frame.Images)
    {
        const ByteBuffer record = EncodeWindowImage(image);
        if (!SendFrameLocked(MsgWindowBlob, record.data(), static_cast<uint32_t>(record.size())))
        {
            error = "send window blob failed";
            return false;
        }
    }
    lastImage_ = NowMicros();
    return true;
}

bool RelayClient::SendFile(const std::string& name, const ByteBuffer& data, std::string& error)
{
    ByteBuffer payload;
    // Compression is done before the lock is taken, so a large file does not hold up pings and
    // images meanwhile.
    if (!EncodeFileRecord(name, data, payload, error))
        return false;
    std::lock_guard lock(sendMutex_);
    if (socket_ < 0 || !SendFrameLocked(MsgFileToViewer, payload.data(), static_cast<uint32_t>(payload.size())))
    {
        error = "not connected";
        return false;
    }
    return true;
}
