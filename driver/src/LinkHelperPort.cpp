#include "driver/src/LinkHelperPort.h"

#include "driver/src/LinkHelper.h"
#include "driver/src/SocketAdapter.h"

#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* HelperWord = "the module link helper";
constexpr const char* EndedAdvice = ": the hardware modules cannot be reached until the program is started again";
// How long a card that lost its helper waits to see the helper's control socket close too.
constexpr int EndSeenLimitMs = 1000;

// What the helper hands over for a card is the end of a socket pair, nothing else.
bool IsSocketPairEnd(int socket)
{
    int domain = 0;
    int type = 0;
    socklen_t domainSize = sizeof domain;
    socklen_t typeSize = sizeof type;
    return socket >= 0 && ::getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &domain, &domainSize) == 0 &&
           domain == AF_UNIX && ::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0 &&
           type == SOCK_SEQPACKET;
}

std::string StatusText(int status)
{
    if (WIFSIGNALED(status))
        return "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status)) return "ended with exit status " + std::to_string(WEXITSTATUS(status));
    return "has ended";
}

} // namespace

// The control socket and the helper's process, and what became of it. Once a handler is
// set, a watcher thread waits for the helper's end of the control socket to close, so that
// the helper's end is told at once, also while no card is in use. No thread is started
// before: the program builds the port before it gives up root's rights, and a thread started
// then would keep them.
class LinkHelperPort::Link {
public:
    Link(int control, pid_t pid) : control_(control), pid_(pid) {}

    ~Link()
    {
        // The watcher first: the close below is the program's, not the helper's end.
        if (watcher_.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(stop_, &one, sizeof one);
            watcher_.join();
        }
        if (stop_ >= 0) ::close(stop_);
        if (control_ >= 0) ::close(control_);
        if (pid_ <= 0) return;
        std::lock_guard lock(mutex_);
        if (collected_) return;
        // Its control socket closed, the helper ends by itself.
        if (!Collect(HelloLimitMs)) {
            ::kill(pid_, SIGKILL);
            Collect(-1);
        }
    }

    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    int Control() const { return control_; }
    pid_t Pid() const { return pid_; }

    // Sets the handler and starts the watcher, once.
    void SetHandler(std::function<void(const std::string&)> handler)
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
        if (control_ < 0 || stop_ >= 0) return;
        stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stop_ >= 0) watcher_ = std::thread([this] { Watch(); });
    }

    std::string EndedText() const
    {
        std::lock_guard lock(mutex_);
        return endedText_;
    }

    // A card's socket pair or the control socket found the helper's end closed. The helper
    // has ended when its control socket is closed too (a card alone may end when its network
    // card goes): then the operator is told once.
    void SeenClosed(bool control)
    {
        if (!control && !ControlClosed()) return;
        std::function<void(const std::string&)> handler;
        std::string text;
        {
            std::lock_guard lock(mutex_);
            if (!endedText_.empty()) return;
            std::string what = "has ended";
            if (pid_ > 0 && (collected_ || Collect(EndSeenLimitMs))) what = StatusText(status_);
            endedText_ = std::string("The module link helper (") + LinkHelperProgramName +
                         (pid_ > 0 ? ", process " + std::to_string(pid_) : std::string()) + ") " + what + EndedAdvice;
            handler = handler_;
            text = endedText_;
        }
        if (handler) handler(text);
    }

private:
    // Waits until the helper's end of the control socket closes (its answers are left to the
    // requests), or the port goes.
    void Watch()
    {
        // No events asked for the control socket: only its closing ends the wait.
        pollfd fds[2] = {{control_, 0, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || (fds[1].revents & POLLIN)) return;
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                SeenClosed(true);
                return;
            }
        }
    }

    // Whether the helper's end of the control socket is closed, waiting a little for it: the
    // descriptors of a process that ends are closed one after the other.
    bool ControlClosed() const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(EndSeenLimitMs);
        for (;;) {
            pollfd p{control_, 0, 0};
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  end - std::chrono::steady_clock::now())
                                                  .count());
            const int ready = ::poll(&p, 1, std::max(0, left));
            if (ready > 0) return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
            if (ready == 0 || (ready < 0 && errno != EINTR)) return false;
        }
    }

    // Collects the helper's exit status within `limitMs` (-1: however long). Under mutex_.
    bool Collect(int limitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs < 0 ? 0 : limitMs);
        for (;;) {
            const pid_t r = ::waitpid(pid_, &status_, limitMs < 0 ? 0 : WNOHANG);
            if (r == pid_ || (r < 0 && errno == ECHILD)) {
                collected_ = r == pid_;
                return collected_;
            }
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 || std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const int control_;
    const pid_t pid_;
    int stop_ = -1;
    std::thread watcher_;
    mutable std::mutex mutex_;
    std::function<void(const std::string&)> handler_;
    std::string endedText_;
    bool collected_ = false;
    int status_ = 0;
};

namespace {

// One card opened through the helper: the window's end of the card's socket pair, one frame
// a message each way.
class HelperCard : public SocketAdapter {
public:
    // Never waits to send: a helper that takes nothing (stopped) costs the frame, which the
    // transport repeats, not the sending thread.
    HelperCard(const std::string& name, const MacAddress& mac, int socket, int wake,
               std::shared_ptr<LinkHelperPort::Link> link)
        : SocketAdapter(name, mac, socket, wake, MSG_DONTWAIT | MSG_NOSIGNAL), link_(std::move(link))
    {
    }

    // The helper sets the raw socket's buffer; the socket pair needs none.
    void SetKernelBuffer(uint32_t) override {}

protected:
    long TakeFrame(uint8_t* frame, uint32_t& wireLength) override
    {
        const ssize_t n = ::recv(Socket(), frame, MaxFrameBytes, MSG_DONTWAIT);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? NothingWaiting : SocketEnded;
        // The helper sends no empty message: this is its end closed.
        if (n == 0) return SocketEnded;
        wireLength = static_cast<uint32_t>(n);
        return n;
    }

    // What the helper would refuse is refused here already.
    bool MaySend(const uint8_t* frame, uint32_t length) const override { return IsLinkFrameFrom(frame, length, Mac()); }

    void Failed() override { link_->SeenClosed(false); }

    // The helper closes its raw socket of the card as it sees this end go.
    void Closing() override { ::shutdown(Socket(), SHUT_RDWR); }

private:
    const std::shared_ptr<LinkHelperPort::Link> link_;
};

} // namespace

std::unique_ptr<LinkHelperPort> LinkHelperPort::Start(const std::string& program)
{
    const std::string named = std::string(HelperWord) + " " + program;
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return std::unique_ptr<LinkHelperPort>(
            new LinkHelperPort(-1, 0, named + " cannot be started: socketpair: " + std::strerror(errno)));
    pid_t pid = 0;
    const int error = StartProgramWithDescriptor({program}, pair[1], pid);
    ::close(pair[1]);
    if (error != 0) {
        ::close(pair[0]);
        return std::unique_ptr<LinkHelperPort>(
            new LinkHelperPort(-1, 0, named + " cannot be started: " + std::strerror(error)));
    }
    return std::unique_ptr<LinkHelperPort>(new LinkHelperPort(pair[0], pid, {}));
}

LinkHelperPort::LinkHelperPort(int control) : LinkHelperPort(control, 0, {}) {}

LinkHelperPort::LinkHelperPort(int control, pid_t helper, const std::string& startProblem)
    : PacketPort(PacketPortVersion), link_(std::make_shared<Link>(control, helper)), problem_(startProblem)
{
    if (!problem_.empty()) return;
    std::vector<uint8_t> message;
    const long n = ReceiveHelperMessage(control, message, HelloLimitMs);
    HelperHello hello;
    if (n == -2)
        problem_ = std::string(HelperWord) + " did not answer within " + std::to_string(HelloLimitMs / 1000) + " s";
    else if (n == 0) {
        link_->SeenClosed(true);
        problem_ = link_->EndedText();
    } else if (n < 0 || !DecodeHello(message.data(), static_cast<size_t>(n), hello))
        problem_ = std::string(HelperWord) + " does not speak to this program";
    else if (hello.version != LinkHelperVersion)
        problem_ = std::string(HelperWord) + " is of version " + std::to_string(hello.version) +
                   ", the program needs version " + std::to_string(LinkHelperVersion);
    else if (!hello.socketsHeld)
        problem_ = hello.problem.empty() ? std::string(HelperWord) + " holds no raw socket" : hello.problem;
}

LinkHelperPort::~LinkHelperPort() = default;

std::string LinkHelperPort::HelperBeside(const std::string& programPath)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(programPath).parent_path();
    const fs::path beside = folder / LinkHelperProgramName;
    const fs::path installed = folder.parent_path() / "lib" / "corvanto2" / LinkHelperProgramName;
    std::error_code ec;
    if (!fs::exists(beside, ec) && fs::exists(installed, ec)) return installed.string();
    return beside.string();
}

pid_t LinkHelperPort::HelperPid() const
{
    return link_->Pid();
}

std::string LinkHelperPort::EndedText() const
{
    return link_->EndedText();
}

void LinkHelperPort::SetEndedHandler(std::function<void(const std::string& text)> handler)
{
    link_->SetHandler(std::move(handler));
}

bool LinkHelperPort::Ask(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply, int* passed,
                         std::string& error)
{
    if (!problem_.empty()) {
        error = problem_;
        return false;
    }
    const int control = link_->Control();
    std::lock_guard lock(requestMutex_);
    long n = -1;
    if (SendHelperMessage(control, request)) n = ReceiveHelperMessage(control, reply, RequestLimitMs, passed);
    if (n > 0) return true;
    if (n == -2) {
        error = std::string(HelperWord) + " did not answer within " + std::to_string(RequestLimitMs / 1000) + " s";
        return false;
    }
    link_->SeenClosed(true);
    error = link_->EndedText();
    if (error.empty()) error = std::string(HelperWord) + " did not answer";
    return false;
}

bool LinkHelperPort::ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error)
{
    adapters.clear();
    std::vector<uint8_t> reply;
    if (!Ask({HelperKindList}, reply, nullptr, error)) return false;
    bool ok = false;
    if (!DecodeListReply(reply.data(), reply.size(), ok, adapters, error)) {
        adapters.clear();
        error = std::string(HelperWord) + " gave no list of the network cards";
        return false;
    }
    return ok;
}

std::unique_ptr<PacketAdapter> LinkHelperPort::OpenCheckedAdapter(const std::string& name, std::string& error)
{
    std::vector<uint8_t> request{HelperKindOpen};
    request.insert(request.end(), name.begin(), name.end());
    std::vector<uint8_t> reply;
    int socket = -1;
    if (!Ask(request, reply, &socket, error)) return nullptr;
    bool ok = false;
    MacAddress mac;
    std::string problem;
    const bool decoded = DecodeOpenReply(reply.data(), reply.size(), ok, mac, problem);
    if (!decoded || !ok || !IsSocketPairEnd(socket)) {
        if (socket >= 0) ::close(socket);
        error = !decoded ? std::string(HelperWord) + " gave no answer to the opening of " + name
                : !ok    ? problem
                         : std::string(HelperWord) + " handed over no card of " + name;
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        ::close(socket);
        return nullptr;
    }
    return std::make_unique<HelperCard>(name, mac, socket, wake, link_);
}
