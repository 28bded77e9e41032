#pragma once

// The import dialogs' own texts pass through the translation catalog where they are
// shown, the English text being the key; numbers are shown as the engine writes them.

#include "core/Language.h"
#include "core/WxString.h"
#include "import/DxfImportLayers.h"

inline wxString ImportTr(const char* english) { return ToWxString(Translate(english)); }

inline wxString ImportNumber(double value) { return ToWxString(DxfImportLayers::NumberText(value)); }
