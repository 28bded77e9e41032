#pragma once

// The step calculator's correction of an axis resolution from a test move: commanded
// distance / measured distance x current resolution. Any thread.

#include <string>
#include <string_view>

// The texts as the fields hold them; a text that is no number counts as 0. When either
// distance is not above 0 the result is the current resolution. The result is written
// with up to nine decimals ("400.0", "OVFL" beyond 4294967295).
std::string RecalculateResolution(std::string_view current, std::string_view commanded, std::string_view measured);
