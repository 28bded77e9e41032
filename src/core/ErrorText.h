#pragma once

#include "core/Error_t.h"

#include <string>

// The operator's message for an error, in the current user-interface language (UTF-8).
// Never empty. The emergency-stop, limit-switch, alarm and drive texts (-101 to -105)
// are built from the machine's present inputs through the installed HardwareSignalInfo,
// so the same error can read differently a moment later. Safe from any thread.
std::string GetErrorText(const Error_t& error);
