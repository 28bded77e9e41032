#include "motion/InterpreterRunner.h"

#include "interpreter/GCodeParser.h"
#include "machine/BackEnd.h"
#include "machine/FrontEnd.h"

namespace {

// The interpreter reports its error itself; the machine only tells in its flags how the
// run ended.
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
        return EndOf(parser);
    }
    if (!parser_) return RunEnd::Normal;
    parser_->ExecuteProgram("%");
    return EndOf(*parser_);
}
