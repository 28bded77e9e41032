#pragma once

#include <string>

// Opens a PDF manual with the desktop's program for it; when that is not possible, tells
// the operator why in a message box ("Error opening manual") and returns false.
bool OpenManual(const std::string& path);
