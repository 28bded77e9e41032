// nc-dryrun FILE: runs an NC program through the interpreter against a recording front
// end on a fresh data root and prints one line per motion call (see DryRunFrontEnd.h),
// then, when the run ended with an error:
//   E <program line> <error code> <error text>
// Exit status: 0 for a clean run, 1 for a run that ended with an error, 2 when the
// program could not be run at all.

#include "DryRunFrontEnd.h"
#include "DryRunMachine.h"

#include "core/ErrorText.h"
#include "interpreter/GCodeParser.h"

#include <wx/log.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void Usage(std::FILE* out)
{
    std::fputs("usage: nc-dryrun FILE\n"
               "Runs the NC program through the interpreter on a fresh data root and prints its\n"
               "motion in machine coordinates:\n"
               "  L <line> <0|1 rapid> <feed> <X> <Y> <Z> <A> <B> <C> <U> <V> <W>\n"
               "  A <line> <0|1 clockwise> <normal axis> <feed> <X> .. <W> <centre X> <centre Y> <centre Z>\n"
               "  E <line> <error code> <error text>   when the run ends with an error\n",
               out);
}

int Run(const std::string& path)
{
    if (!std::ifstream(path, std::ios::binary)) {
        std::fprintf(stderr, "nc-dryrun: cannot read %s\n", path.c_str());
        return 2;
    }
    DryRunMachine machine;
    if (!machine.IsReady()) {
        std::fputs("nc-dryrun: cannot create a temporary data folder\n", stderr);
        return 2;
    }
    DryRunFrontEnd frontEnd(stdout);
    frontEnd.SetMachineState(machine.View());
    int status = 0;
    {
        GCodeParser parser;
        parser.NewMainText(path);
        parser.AttachMachine(&frontEnd, machine.View());
        parser.Rewind();
        parser.ExecuteProgram("%");
        if (!parser.IsErrorFree()) {
            int32_t line = 0;
            int32_t column = 0;
            int32_t length = 0;
            parser.GetErrorPosition(line, column, length);
            const int32_t code = parser.GetErrorCode();
            std::fprintf(stdout, "E %d %d %s\n", line, code, GetErrorText(Error_t(code)).c_str());
            status = 1;
        }
    }
    std::fflush(stdout);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Long programs print a line per move: fully buffered, whatever stdout is.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    // The diagnostic log and the operator messages would go to the terminal; the motion
    // is all the dry run reports.
    wxLog::EnableLogging(false);
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc != 2) {
        Usage(stderr);
        return 2;
    }
    return Run(argv[1]);
}
