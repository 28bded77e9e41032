#pragma once

// The toolkit's complaints in a program's standard error: its warnings and criticals, and
// the drawing library's reports of a bad call (its "*** BUG ***" and the line that names
// the call), one a line. A complaint there is a layout this program got wrong (a control
// given less room than it needs, a window laid out before it had its size).

#include <sstream>
#include <string>

inline std::string ToolkitComplaints(const std::string& standardError)
{
    std::istringstream lines(standardError);
    std::string found;
    for (std::string line; std::getline(lines, line);)
        if (line.find("Gtk-WARNING") != std::string::npos || line.find("Gtk-CRITICAL") != std::string::npos ||
            line.find("*** BUG ***") != std::string::npos || line.find("In pixman_") != std::string::npos)
            found += line + "\n";
    return found;
}
