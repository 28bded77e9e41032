#include "motion/ProgramRunner.h"

#include "core/Error_t.h"
#include "core/Logging.h"
#include "machine/BackEnd.h"

#include <exception>

namespace {

// Always written, level 1.
constexpr std::int32_t LogInternalError = 0x8011;

} // namespace

RunEnd RunGuarded(ProgramRunner* runner, FrontEnd& machine, const std::string* text)
{
    if (!runner) return RunEnd::Normal;
    try {
        return runner->Run(machine, text);
    } catch (const Error_t& e) {
        return e.GetCode() == UserBreakError ? RunEnd::Stopped : RunEnd::Error;
    } catch (const std::exception& e) {
        LogMessage(LogInternalError, "Program run ended by an internal error: %s", e.what());
    } catch (...) {
        LogMessage(LogInternalError, "Program run ended by an unknown internal error");
    }
    return RunEnd::Error;
}
