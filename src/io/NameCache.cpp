/*
 * Keeps the aliases of modules in one short list whose order decides which entry is dropped.
 * SetAlias is the way in for new entries, also for those Load reads, so uniqueness and the size
 * limit hold for both. MarkUsed moves entries to the front, and Save writes the list in that
 * order, so that loading into an empty cache restores it.
 */
#include "io/NameCache.h"

#include "core/ParaFile.h"

#include <algorithm>

namespace {

constexpr const char* NameKey = "ModuleCacheName";
constexpr const char* MacKey = "ModuleCacheMAC";

// The alias with its trailing number (none counts as 0) raised by one, in decimal
// without leading zeros. Digit strings of any length are counted on as text.
std::string NextNumbered(const std::string& alias)
{
    const size_t digitsAt = alias.find_last_not_of("0123456789") + 1; // 0 when all are digits
    std::string digits = alias.substr(digitsAt);
    // For no digits or only zeros the search gives npos; the clamp then erases the whole text, and
    // "Axis00" becomes "Axis1".
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    // Add one to the decimal text.
    int i = static_cast<int>(digits.size()) - 1;
    // Trailing nines turn into zeros and carry on: 199 becomes 200, while 99 runs out of digits
    // and gets a 1 in front.
    for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i >= 0) ++digits[i];
    else digits.insert(digits.begin(), '1');
    return alias.substr(0, digitsAt) + digits;
}

} // namespace

void NameCache::SetAlias(const MacAddress& mac, const std::string& alias)
{
    // Removing the old entry first keeps a module's own alias from counting as a duplicate, and a
    // mere renaming from evicting another entry.
    std::erase_if(entries_, [&mac](const Entry& entry) { return entry.mac == mac; });
    if (static_cast<int>(entries_.size()) >= Capacity) entries_.pop_back();
    std::string unique = alias;
    // A raised number can hit an entry already passed, so passes repeat until one finds no match.
    // With Mill1 and Mill stored in that order, a new Mill becomes Mill1, then Mill2.
    for (bool changed = true; changed;) {
        changed = false;
        for (const Entry& entry : entries_) {
            if (entry.alias != unique) continue;
            unique = NextNumbered(unique);
            changed = true;
        }
    }
    const auto firstUsed = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.used; });
    entries_.insert(firstUsed, Entry{mac, unique, false});
}

std::string NameCache::GetAlias(const MacAddress& mac) const
{
    for (const Entry& entry : entries_)
        if (entry.mac == mac) return entry.alias;
    return {};
}

void NameCache::MarkUsed(const MacAddress& mac)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&mac](const Entry& e) { return e.mac == mac; });
    if (found == entries_.end()) return;
    // Copied before the erase, which destroys the entry in the list.
    Entry entry = *found;
    entries_.erase(found);
    entry.used = true;
    entries_.push_front(entry);
}

void NameCache::Load(ParaFile& file)
{
    // Entries already in the cache stay unless the file names the same address or they are
    // evicted.
    for (int i = 0; i < Capacity; ++i) {
        std::string alias;
        std::string macText;
        if (!GetParaStringAt(file, NameKey, i, alias) || !GetParaStringAt(file, MacKey, i, macText)) continue;
        if (alias.empty() || macText.empty()) continue;
        MacAddress mac;
        mac.Parse(macText);
        SetAlias(mac, UnescapeNewlines(alias));
    }
}

void NameCache::Save(ParaFile& file) const
{
    int index = 0;
    for (const Entry& entry : entries_) {
        SetParaStringAt(file, NameKey, index, EscapeNewlines(entry.alias));
        SetParaStringAt(file, MacKey, index, entry.mac.ToText());
        ++index;
    }
}
