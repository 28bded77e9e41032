#include "motion/InterpreterRunner.h"

#include "interpreter/GCodeParser.h"
#include "machine/BackEnd.h"
#include "machine/FrontEnd.h"

namespace {

// The interpreter reports its error itself; the machine only tells an error end from a
// normal one (or one by a stop) in its flags.
bool EndedByError(const GCodeParser& parser)
{
    const int32_t code = parser.GetErrorCode();
    return code != 0 && code != UserBreakError;
}

} // namespace

bool InterpreterRunner::Run(FrontEnd& machine, const std::string* text)
{
    if (text) {
        GCodeParser parser(*text);
        parser.AttachMachine(&machine, machine.GetMachineState());
        parser.ExecuteProgram("%");
        return EndedByError(parser);
    }
    if (!parser_) return false;
    parser_->ExecuteProgram("%");
    return EndedByError(*parser_);
}
