#pragma once

#include <string>

class FrontEnd;

// How a run ended.
enum class RunEnd {
    Normal,  // at the program's end
    Error,   // by an error of the program
    Stopped, // by a stop (the user break)
};

// The interpreter as a machine runs it: the machine calls Run on its worker thread, the
// runner makes or takes its interpreter, attaches it to the machine and its view, and
// executes the program to its end, feeding the machine's FrontEnd operations. The runner
// belongs to whoever owns the interpreter (the main window); the machine does not own it.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;

    // Runs the loaded program (`text` null) or the text (an MDI line, a macro call, file
    // contents; a temporary interpreter, so the loaded program stays untouched) on the
    // machine. Errors are the interpreter's to catch and report; returns how the run
    // ended.
    virtual RunEnd Run(FrontEnd& machine, const std::string* text) = 0;
};

// Runs through the runner (none: the run ends at once) and tells how the run ended also
// when an error escapes the interpreter: a user break is a stop, any other Error_t an
// error of the program. Any other exception is logged and ends the run as an error, so
// that the machine's worker thread goes on.
RunEnd RunGuarded(ProgramRunner* runner, FrontEnd& machine, const std::string* text);
