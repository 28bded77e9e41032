/*
 * Keeps one process-wide pointer, swapped and read atomically; the object is never deleted here.
 */
#include "core/SignalStateInfo.h"

#include <atomic>

namespace {

std::atomic<SignalStateInfo*> installed{nullptr};

} // namespace

SignalStateInfo* SetSignalStateInfo(SignalStateInfo* info) { return installed.exchange(info); }

SignalStateInfo* GetSignalStateInfo() { return installed.load(); }
