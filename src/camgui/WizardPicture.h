#pragma once

// The pictures of the milling wizard forms, read from the resources' "Wizards" folder.
// GUI thread only.

#include <wx/bitmap.h>

#include <string>

// The picture "Wizards/<name>" of the resources at its own size; an invalid bitmap when
// the file is missing or unreadable.
wxBitmap WizardPicture(const std::string& name);
