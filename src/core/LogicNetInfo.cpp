/*
 * Holds the installed net reader in one atomic pointer, so swapping it needs no mutex.
 */
#include "core/LogicNetInfo.h"

#include <atomic>

namespace {

std::atomic<LogicNetInfo*> installed{nullptr};

} // namespace

LogicNetInfo* SetLogicNetInfo(LogicNetInfo* info) { return installed.exchange(info); }

LogicNetInfo* GetLogicNetInfo() { return installed.load(); }
