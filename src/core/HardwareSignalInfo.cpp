/*
 * Keeps one process-wide pointer, swapped and read atomically from any thread, without owning its
 * object.
 */
#include "core/HardwareSignalInfo.h"

#include <atomic>

namespace {

std::atomic<HardwareSignalInfo*> installed{nullptr};

} // namespace

HardwareSignalInfo* SetHardwareSignalInfo(HardwareSignalInfo* info) { return installed.exchange(info); }

HardwareSignalInfo* GetHardwareSignalInfo() { return installed.load(); }
