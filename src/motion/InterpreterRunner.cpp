#include "motion/InterpreterRunner.h"

#include "core/MessageSink.h"
#include "interpreter/GCodeParser.h"
#include "machine/BackEnd.h"
#include "machine/FrontEnd.h"

namespace {

// The machine only tells in its flags how the run ended; the loaded program's error is
// reported by the window that started it.
RunEnd EndOf(const GCodeParser& parser)
{
    const int32_t code = parser.GetErrorCode();
    if (code == 0) return RunEnd::Normal;
    return code == UserBreakError ? RunEnd::Stopped : RunEnd::Error;
}

} // namespace

RunEnd InterpreterRunner::Run(FrontEnd& machine, const std::string* text)
{
    if (text) {
        GCodeParser parser(*text);
        parser.AttachMachine(&machine, machine.GetMachineState());
        parser.ExecuteProgram("%");
        // Nobody else holds this interpreter: the operator reads why a command line
        // failed here (a stop is no failure).
        const RunEnd end = EndOf(parser);
        if (end == RunEnd::Error) Print(parser.GetMessage());
        return end;
    }
    if (!parser_) return RunEnd::Normal;
    parser_->ExecuteProgram("%");
    return EndOf(*parser_);
}
