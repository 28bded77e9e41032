#pragma once

#include <wx/log.h>

// Formatter of the log file's target: it drops the toolkit's own time stamp, since
// LogMessage writes the only time stamp (to the millisecond) into the text itself.
class LogTimeFormat : public wxLogFormatter {
protected:
    wxString FormatTime(time_t t) const override;
};
