#pragma once

// The small judgements of the start-up sequence, kept apart from the application object so
// that tests reach them without starting the program: the text of the hardware-right
// check, the command-line argument, the processor-load warning. Pure functions; any
// thread.

#include <string>

// The limit above which the start-up warns about its processor load, in percent.
inline constexpr double CpuLoadWarningPercent = 45.0;

inline bool IsCpuLoadTooHigh(double percent) { return percent > CpuLoadWarningPercent; }

// The operator's message when the hardware modules cannot be reached: the link helper's
// reason why no raw socket opens (empty: no message), and how to grant the helper, whose
// file is given, the capability.
std::string RawSocketProblemText(const std::string& reason, const std::string& helper);

// The "Network problem" question when the driver found no network card it could open:
// demo mode (OK) or quit (Cancel), and what is missing on this system: the raw-socket
// right and how to grant it (`accessReason` not empty, the driver's reason) or a card.
std::string NetworkProblemText(const std::string& accessReason, const std::string& helper);

// The path a command-line argument names: absolute as it stands, a relative one taken
// inside the folder the program was started in (the working folder changes during the
// start-up). Empty for an empty argument.
std::string ResolveStartArgument(const std::string& argument, const std::string& startDir);

// Something (file, folder or any other entry) exists at the path.
bool PathNamesSomething(const std::string& path);
