#pragma once

#include "motion/ProgramRunner.h"

class GCodeParser;

// Program runs of a machine with the G-code interpreter: the loaded program on the main
// interpreter (the frame loads and attaches it), a text on a temporary interpreter of its
// own, attached to the machine and its view, so that MDI lines and macros leave the main
// interpreter untouched. A stop is no error of the program.
class InterpreterRunner : public ProgramRunner {
public:
    // The main interpreter is not owned; null lets a run of the loaded program end at once.
    explicit InterpreterRunner(GCodeParser* mainParser) : parser_(mainParser) {}

    RunEnd Run(FrontEnd& machine, const std::string* text) override;

private:
    GCodeParser* parser_;
};
