#pragma once

// The packet port of the program's window process: its cards are those of the link helper
// (LinkHelper.h), a process of its own that holds the raw sockets, and each opened card is
// one end of a socket pair to that helper, which carries the card's link frames (EtherType
// 0x15B3) and nothing else. The window process so holds no raw socket: code it runs without
// choosing it (toolkit modules, OpenGL drivers) finds none to listen to the network or to
// send frames of its own with.
//
// The port starts the helper program (Start), before the toolkit starts, or speaks to a
// helper served elsewhere over a control socket (the tests serve one on a thread). It then
// waits, at most HelloLimitMs, for the helper's word: whether it holds its sockets, and if
// not, why (Problem).
//
// Threads as PacketPort.h says. ListAdapters and OpenAdapter ask the helper over the control
// socket, one request at a time, each answer awaited at most RequestLimitMs. When the helper
// ends while the program runs (it was killed, or failed), every card's Receive returns -1 and
// Send false, requests fail, and the handler set by SetEndedHandler is called once, with a
// text for the operator that says what became of it: on the port's own watcher thread (started
// with the handler), which waits for the helper's end of the control socket to close, or on
// the thread that noticed it first.
// The destructor lets the helper go (it ends when the control socket closes) and collects
// it, killing it when it has not ended within HelloLimitMs.

#include "driver/src/PacketPort.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class LinkHelperPort : public PacketPort {
public:
    static constexpr int HelloLimitMs = 10'000;
    static constexpr int RequestLimitMs = 10'000;

    // Starts the helper program at `program` and waits for its word.
    static std::unique_ptr<LinkHelperPort> Start(const std::string& program);
    // Speaks to a helper that serves the other end of `control` (a SOCK_SEQPACKET socket,
    // which the port takes), and waits for its word.
    explicit LinkHelperPort(int control);
    ~LinkHelperPort() override;

    // Where the helper program of the program at `programPath` stands: beside it (the build
    // tree, a copy), or in "../lib/corvanto2/" from its folder (an installation). The first of
    // these that exists; the one beside it when neither does.
    static std::string HelperBeside(const std::string& programPath);

    // Empty when the helper holds its sockets; otherwise why the cards cannot be reached.
    const std::string& Problem() const { return problem_; }
    // The helper's process id (0 when the port did not start it).
    pid_t HelperPid() const;
    // What the handler was (or would be) told once the helper ended; empty while it runs.
    std::string EndedText() const;
    // Called once when the helper ends while the program runs. Set before cards are opened;
    // it starts the port's watcher thread (the port starts no thread before).
    void SetEndedHandler(std::function<void(const std::string& text)> handler);

    bool ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error) override;

    // The link to the helper, shared with the opened cards, which may outlive the port.
    class Link;

protected:
    std::unique_ptr<PacketAdapter> OpenCheckedAdapter(const std::string& name, std::string& error) override;

private:
    LinkHelperPort(int control, pid_t helper, const std::string& startProblem);
    // One request and its answer; false (and `error` says why) when the helper did not answer.
    bool Ask(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply, int* passed, std::string& error);

    std::shared_ptr<Link> link_;
    std::mutex requestMutex_;
    std::string problem_;
};
