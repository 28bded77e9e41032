#pragma once

// Pictures read from files for the dialogs (a program's prompt picture, the warning
// picture of the resume dialog): any format the toolkit's image handlers read. GUI thread
// only.

#include <wx/bitmap.h>

#include <string>

// The picture at the path (UTF-8) at its own size; an invalid bitmap when the file does
// not exist or cannot be read (nothing is shown to the operator then).
wxBitmap LoadBitmapFile(const std::string& path);
// The warning picture of the dialogs ("images/attention.png" of the resources); the
// toolkit's warning icon when the file cannot be read.
wxBitmap AttentionPicture();
