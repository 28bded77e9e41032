#pragma once

// The raw-socket port showing only the named cards: a driver of the end-to-end tests
// opens the test's veth ends and leaves the machine's own cards alone.

#include "driver/src/RawSocketPort.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

class ChosenCardsPort : public RawSocketPort {
public:
    explicit ChosenCardsPort(std::set<std::string> names) : names_(std::move(names)) {}
    bool ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error) override
    {
        if (!RawSocketPort::ListAdapters(adapters, error)) return false;
        std::erase_if(adapters, [this](const AdapterEntry& entry) { return !names_.contains(entry.name); });
        return true;
    }

private:
    std::set<std::string> names_;
};
