#pragma once

// The dialogs' own texts pass through the translation catalog where they are shown.

#include "core/Language.h"
#include "core/WxString.h"

inline wxString Tr(const char* english)
{
    return ToWxString(Translate(english));
}
