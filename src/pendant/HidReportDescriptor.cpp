/*
 * Walks the bytes of a HID report descriptor and answers two questions: whether report ids are
 * used, and which usage each top-level collection has. Both functions pass a visitor to WalkItems,
 * which decodes one short item at a time; what must be remembered between items lives in the
 * caller's variables.
 */
#include "pendant/HidReportDescriptor.h"

#include <cstddef>
#include <functional>

namespace {

// Item types and tags of the short items used here.
constexpr int TypeMain = 0;
constexpr int TypeGlobal = 1;
constexpr int TypeLocal = 2;
constexpr int TagCollection = 0xA;
constexpr int TagEndCollection = 0xC;
constexpr int TagUsagePage = 0x0;
constexpr int TagReportId = 0x8;
constexpr int TagUsage = 0x0;
constexpr std::uint8_t LongItem = 0xFE;

// One decoded short item; size counts the data bytes without the prefix, and data is unsigned.
struct Item {
    int type = 0;
    int tag = 0;
    std::size_t size = 0;
    std::uint32_t data = 0;
};

// Calls `visit` for every short item; stops at the end or at a truncated item.
void WalkItems(const std::vector<std::uint8_t>& d, const std::function<void(const Item&)>& visit)
{
    std::size_t i = 0;
    while (i < d.size()) {
        const std::uint8_t prefix = d[i];
        if (prefix == LongItem) {
            if (i + 2 >= d.size()) return;
            // A long item has a prefix, a length byte and a tag byte before its data: with length
            // 5 the walk moves on by 8.
            i += 3 + d[i + 1];
            continue;
        }
        Item item;
        // The prefix holds size, type and tag from the low bits up, and size code 3 means 4 bytes.
        // 0xA1 gives size 1, type 0, tag 0xA: a collection with one data byte.
        item.size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        item.type = (prefix >> 2) & 3;
        item.tag = prefix >> 4;
        if (i + 1 + item.size > d.size()) return;
        // Data is little-endian: the bytes 00 FF give 0xFF00.
        for (std::size_t b = 0; b < item.size; ++b) item.data |= static_cast<std::uint32_t>(d[i + 1 + b]) << (8 * b);
        visit(item);
        i += 1 + item.size;
    }
}

} // namespace

bool HidUsesReportIds(const std::vector<std::uint8_t>& descriptor)
{
    bool found = false;
    WalkItems(descriptor, [&](const Item& item) {
        if (item.type == TypeGlobal && item.tag == TagReportId) found = true;
    });
    return found;
}

std::vector<HidCollectionUsage> HidTopLevelCollections(const std::vector<std::uint8_t>& descriptor)
{
    std::vector<HidCollectionUsage> collections;
    std::uint16_t usagePage = 0;
    bool haveUsage = false;
    HidCollectionUsage usage;
    int depth = 0;
    WalkItems(descriptor, [&](const Item& item) {
        if (item.type == TypeGlobal && item.tag == TagUsagePage) {
            // A global item, so it stays in force for later collections until another page
            // replaces it.
            usagePage = static_cast<std::uint16_t>(item.data);
        } else if (item.type == TypeLocal && item.tag == TagUsage && !haveUsage) {
            // A 4-byte usage carries its own page in the high word.
            usage.usagePage = item.size == 4 ? static_cast<std::uint16_t>(item.data >> 16) : usagePage;
            usage.usage = static_cast<std::uint16_t>(item.data);
            // The first usage before a main item wins; further ones are passed over.
            haveUsage = true;
        } else if (item.type == TypeMain) {
            if (item.tag == TagCollection) {
                // Nested collections only change the depth. One without a usage is listed with the
                // current page and usage 0.
                if (depth == 0) collections.push_back(haveUsage ? usage : HidCollectionUsage{usagePage, 0});
                ++depth;
            } else if (item.tag == TagEndCollection && depth > 0) {
                // A surplus end item is ignored, so depth cannot go below 0 and hide later
                // top-level collections.
                --depth;
            }
            // Local items last until the next main item.
            haveUsage = false;
        }
    });
    return collections;
}
