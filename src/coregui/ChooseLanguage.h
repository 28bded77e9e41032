#pragma once

#include <wx/string.h>

#include <string>

class wxWindow;

// Asks the operator for the user-interface language: a list of the catalogs in the
// language folder (only "English" when there are none), with the current one selected.
// On OK the chosen language becomes current (the fallback "English" keeps the current
// name) and is loaded; returns whether it loaded. On Cancel returns false and changes
// nothing. The caller stores the name in the configuration when true.
bool ChooseLanguage(wxWindow* parent, const wxString& caption, std::string& language);
