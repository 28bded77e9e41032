#pragma once

// A veth pair for tests of raw Ethernet: two connected interfaces, created up in the
// current network namespace (or with one end moved into a namespace of its own) and
// removed again, namespace included, when the object goes. Needs root; Available() says
// whether creating it worked, and SkipReason() why not, for a visible skip.

#include "platform/Process.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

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
        Ip({"link", "del", first_});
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
    std::string reason_;
    bool created_ = false;
};
