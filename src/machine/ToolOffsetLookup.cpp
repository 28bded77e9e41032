/*
 * Keeps the installed lookup in an atomic pointer; the acquire load pairs with the release store,
 * so readers see a fully set-up object.
 */
#include "machine/ToolOffsetLookup.h"

#include <atomic>

namespace {
std::atomic<const ToolOffsetLookup*> installedLookup{nullptr};
} // namespace

void SetToolOffsetLookup(const ToolOffsetLookup* lookup)
{
    installedLookup.store(lookup, std::memory_order_release);
}

const ToolOffsetLookup* GetToolOffsetLookup()
{
    return installedLookup.load(std::memory_order_acquire);
}
