#pragma once

// A packet port showing only the named cards: a driver of the end-to-end tests opens the
// test's veth ends and leaves the machine's own cards alone. ChosenCardsPort does so on raw
// sockets of its own; ChosenCardsOf on another port (the link helper's).

#include "driver/src/RawSocketPort.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

inline void KeepChosenCards(std::vector<AdapterEntry>& adapters, const std::set<std::string>& names)
{
    std::erase_if(adapters, [&names](const AdapterEntry& entry) { return !names.contains(entry.name); });
}

class ChosenCardsPort : public RawSocketPort {
public:
    explicit ChosenCardsPort(std::set<std::string> names) : names_(std::move(names)) {}
    bool ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error) override
    {
        if (!RawSocketPort::ListAdapters(adapters, error)) return false;
        KeepChosenCards(adapters, names_);
        return true;
    }

private:
    std::set<std::string> names_;
};

class ChosenCardsOf : public PacketPort {
public:
    ChosenCardsOf(PacketPort& port, std::set<std::string> names)
        : PacketPort(PacketPortVersion), port_(port), names_(std::move(names))
    {
    }
    bool ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error) override
    {
        if (!port_.ListAdapters(adapters, error)) return false;
        KeepChosenCards(adapters, names_);
        return true;
    }

protected:
    std::unique_ptr<PacketAdapter> OpenCheckedAdapter(const std::string& name, std::string& error) override
    {
        return port_.OpenAdapter(name, error);
    }

private:
    PacketPort& port_;
    std::set<std::string> names_;
};
