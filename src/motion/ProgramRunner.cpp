/*
 * Turns every way a run can end, exceptions included, into a RunEnd, so the caller's clean-up
 * after the call still happens.
 */
#include "motion/ProgramRunner.h"

#include "core/Error_t.h"
#include "core/Logging.h"
#include "machine/BackEnd.h"

#include <exception>

RunEnd RunGuarded(ProgramRunner* runner, FrontEnd& machine, const std::string* text)
{
    if (!runner) return RunEnd::Normal;
    try {
        return runner->Run(machine, text);
    } catch (const Error_t& e) {
        // Nothing is logged here: -100 gives Stopped, while a machine stop such as -106 gives
        // Error.
        return e.GetCode() == UserBreakError ? RunEnd::Stopped : RunEnd::Error;
    } catch (const std::exception& e) {
        LogMessage(LogUserErrorAlways, "Program run ended by an internal error: %s", e.what());
    } catch (...) {
        LogMessage(LogUserErrorAlways, "Program run ended by an unknown internal error");
    }
    // Reached only from the two logging handlers above.
    return RunEnd::Error;
}
