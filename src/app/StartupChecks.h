#pragma once

// The small judgements of the start-up sequence, kept apart from the application object so
// that tests reach them without starting the program: the text of the hardware-right
// check, the command-line argument, the processor-load warning. Pure functions; any
// thread.

#include <string>

// The limit above which the start-up warns about its processor load, in percent.
inline constexpr double CpuLoadWarningPercent = 45.0;

inline bool IsCpuLoadTooHigh(double percent) { return percent > CpuLoadWarningPercent; }

// The message of the hardware-right check for the errno that refused the raw socket (0:
// no message). program is the running program's file, which the message tells how to
// grant the right to.
std::string RawSocketProblemText(int error, const std::string& program);

// The path a command-line argument names: absolute as it stands, a relative one taken
// inside the folder the program was started in (the working folder changes during the
// start-up). Empty for an empty argument.
std::string ResolveStartArgument(const std::string& argument, const std::string& startDir);

// Something (file, folder or any other entry) exists at the path.
bool PathNamesSomething(const std::string& path);
