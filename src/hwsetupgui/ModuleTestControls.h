#pragma once

// What the three module test dialogs share: their lamps, the "Done" row, and the module's
// reads and writes of one poll through TheDriver (each a no-op without a driver). GUI
// thread only.

#include "driver/src/LinkFrame.h"

#include <wx/colour.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class wxLed;
class wxSizer;
class wxWindow;

namespace module_test {

// A lamp of the tests: created enabled and switched off, grey while disabled.
wxLed* MakeLamp(wxWindow* parent, const wxColour& on, const wxColour& off, const wxString& name);
// The lamp switched to the bit of the word (left alone when it already shows it).
void FollowBit(wxLed* lamp, uint32_t word, int bit);
// The button row with the one button "Done" (OK).
wxSizer* MakeDoneRow(wxWindow* parent);

// A forced flush: the module has taken every frame sent, so that what is read next is fresh.
void FlushModule(ModuleId module);
std::optional<uint32_t> ReadInputs(ModuleId module);
// The first `N` position counters.
template <int N>
std::optional<std::array<int32_t, N>> ReadCounters(ModuleId module);
// The output word, sent at once.
void SendOutputs(ModuleId module, int32_t word);
void SendDisplay(ModuleId module, uint16_t displayWord, const std::string& bytes);

} // namespace module_test
