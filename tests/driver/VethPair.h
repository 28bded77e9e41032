#pragma once

// A veth pair for tests of raw Ethernet: two connected interfaces, created up in the
// current network namespace (or with one end moved into a namespace of its own) and
// removed again, namespace included, when the object goes. Needs root; Available() says
// whether creating it worked, and SkipReason() why not, for a visible skip.
//
// An end left in the machine's own namespace is a card like any other: every program that
// looks for its modules on all cards (the controller of another test, or of the machine's
// operator) scans through it, and a module that answers such a scan belongs to that
// program from then on. A test that must keep its module moves the computer's end too
// (MoveFirstToNamespace) into a namespace of its own (NetworkNamespace) and opens it there
// (NetworkNamespace::Run).

#include "platform/Process.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

// A network namespace of the test, removed (with the interfaces still in it) when the
// object goes.
class NetworkNamespace {
public:
    // `tag` keeps the names of parallel test processes apart (at most 6 characters).
    explicit NetworkNamespace(const std::string& tag) : name_("c2" + tag + std::to_string(getpid() % 100000))
    {
        created_ = RunProcess({"ip", "netns", "add", name_}, std::chrono::seconds(10)).exitCode == 0;
    }
    ~NetworkNamespace()
    {
        if (created_) RunProcess({"ip", "netns", "del", name_}, std::chrono::seconds(10));
    }
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    bool Created() const { return created_; }
    const std::string& Name() const { return name_; }

    // Runs `work` on a thread of its own inside the namespace: the sockets it opens belong
    // to the namespace's cards, and the threads it starts stay in it. False (and nothing
    // ran) when the namespace could not be entered.
    bool Run(const std::function<void()>& work) const
    {
        bool entered = false;
        std::thread([&] {
            const int fd = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
            entered = setns(fd, CLONE_NEWNET) == 0;
            close(fd);
            if (entered) work();
        }).join();
        return entered;
    }

private:
    std::string name_;
    bool created_ = false;
};

class VethPair {
public:
    // `tag` keeps the names of parallel test processes apart (at most 6 characters).
    explicit VethPair(const std::string& tag)
        : first_("c2" + tag + "a" + std::to_string(getpid() % 100000)),
          second_("c2" + tag + "b" + std::to_string(getpid() % 100000))
    {
        if (geteuid() != 0) {
            reason_ = "creating a veth pair needs root (CI runs as root)";
            return;
        }
        if (!Ip({"link", "add", first_, "type", "veth", "peer", "name", second_})) {
            reason_ = "\"ip link add ... type veth\" failed";
            return;
        }
        created_ = Ip({"link", "set", first_, "up"}) && Ip({"link", "set", second_, "up"}) &&
                   WaitUp(first_) && WaitUp(second_);
        if (!created_) reason_ = "\"ip link set ... up\" failed";
    }

    ~VethPair()
    {
        // Deleting one end removes the other, wherever it is.
        if (firstNamespace_.empty())
            Ip({"link", "del", first_});
        else
            Ip({"-n", firstNamespace_, "link", "del", first_});
        if (!namespace_.empty()) Ip({"netns", "del", namespace_});
    }

    VethPair(const VethPair&) = delete;
    VethPair& operator=(const VethPair&) = delete;

    bool Available() const { return created_; }
    const std::string& SkipReason() const { return reason_; }
    const std::string& First() const { return first_; }
    const std::string& Second() const { return second_; }
    const std::string& Namespace() const { return namespace_; }

    // Moves the second end into a fresh network namespace (named after it), sets its
    // address and brings it up there. False when a step failed.
    bool MoveSecondToNamespace(const std::string& mac)
    {
        namespace_ = "c2ns" + second_.substr(2);
        return Ip({"netns", "add", namespace_}) && Ip({"link", "set", second_, "netns", namespace_}) &&
               Ip({"-n", namespace_, "link", "set", second_, "address", mac}) &&
               Ip({"-n", namespace_, "link", "set", second_, "up"}) && Ip({"link", "set", first_, "up"}) &&
               WaitUp(first_);
    }

    // Moves the module's end into the namespace (of the caller, who removes it after this
    // pair), sets its address and brings it up there. False when a step failed.
    bool MoveSecondToNamespace(const NetworkNamespace& ns, const std::string& mac)
    {
        return Ip({"link", "set", second_, "netns", ns.Name()}) &&
               Ip({"-n", ns.Name(), "link", "set", second_, "address", mac}) &&
               Ip({"-n", ns.Name(), "link", "set", second_, "up"});
    }

    // Moves the computer's end into the namespace (of the caller, who removes it after this
    // pair) and brings it up there. False when a step failed.
    bool MoveFirstToNamespace(const NetworkNamespace& ns)
    {
        if (!Ip({"link", "set", first_, "netns", ns.Name()}) || !Ip({"-n", ns.Name(), "link", "set", first_, "up"}))
            return false;
        firstNamespace_ = ns.Name();
        // Up once the other end is up as well, wherever that is.
        for (int i = 0; i < 500; ++i) {
            const ProcessOutput state =
                RunProcess({"ip", "-n", firstNamespace_, "-o", "link", "show", "dev", first_}, std::chrono::seconds(10));
            if (state.exitCode == 0 && state.output.find("state UP") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Waits (at most 5 s) until an interface of this namespace carries frames: a frame sent
    // before both ends are up is lost.
    static bool WaitUp(const std::string& name)
    {
        for (int i = 0; i < 500; ++i) {
            std::ifstream state("/sys/class/net/" + name + "/operstate");
            std::string word;
            if (state >> word && word == "up") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static bool Ip(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "ip");
        const ProcessOutput result = RunProcess(arguments, std::chrono::seconds(10));
        return result.startError == 0 && result.exitCode == 0;
    }

private:
    std::string first_;
    std::string second_;
    std::string namespace_;
    std::string firstNamespace_;
    std::string reason_;
    bool created_ = false;
};
