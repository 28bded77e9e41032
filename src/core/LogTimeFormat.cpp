/*
 * Yields empty text for every time, so no stamp is prefixed.
 */
#include "core/LogTimeFormat.h"

wxString LogTimeFormat::FormatTime(time_t) const { return wxString(); }
