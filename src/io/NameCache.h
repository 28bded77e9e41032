#pragma once

// The module name cache: up to 20 aliases that operators gave hardware modules, by MAC
// address, so that a module shows its alias again when it is found on the network later,
// even after it left the configuration. It belongs to the I/O mapping tables (IoMapping)
// and is stored in their file as the indexed keys "ModuleCacheName" (the alias) and
// "ModuleCacheMAC" (the address as "%02X:%02X:%02X:%02X:%02X:%02X"), front entry first.
//
// Order: modules opened in this run (MarkUsed) stand at the front, most recent first; a
// new alias goes directly before the first of them (at the back when there is none);
// eviction takes the back entry. Aliases are unique: a new alias that equals another is
// numbered on (Mill, Mill1, Mill2; Axis09 becomes Axis10).
//
// A line break in an alias is stored escaped, so the file never gets a line of its own
// from an alias, and reads back as the line break.
//
// Threads: used with the mapping tables on the GUI thread; no lock of its own.

#include "driver/src/MacAddress.h"

#include <deque>
#include <string>

class ParaFile;

class NameCache {
public:
    static constexpr int Capacity = 20;

    struct Entry {
        MacAddress mac;
        std::string alias;
        bool used = false; // the module was opened since the entry was made or loaded
    };

    NameCache() = default;
    virtual ~NameCache() = default;

    // Remembers the alias of that address (made unique), replacing its old one.
    void SetAlias(const MacAddress& mac, const std::string& alias);
    // The alias of that address, or an empty text.
    std::string GetAlias(const MacAddress& mac) const;
    // A module was opened: its entry moves to the front, marked used. Nothing happens
    // for an address without entry.
    void MarkUsed(const MacAddress& mac);

    // Reads entries 0..19 of the file; entries with an empty name or address are skipped.
    void Load(ParaFile& file);
    // Writes every entry, front first, with indexes 0, 1, 2, ...
    void Save(ParaFile& file) const;

    const std::deque<Entry>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::deque<Entry> entries_;
};
