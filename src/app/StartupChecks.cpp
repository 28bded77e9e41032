#include "app/StartupChecks.h"

#include "core/GeneralConfig.h"
#include "core/Language.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string RawSocketProblemText(int error, const std::string& program)
{
    if (error == 0) return {};
    const std::string name = ProgramName;
    if (error == EPERM || error == EACCES)
        return name + " " +
               Translate("may not open the raw network socket through which it reaches its hardware\n"
                         "modules (EtherType 0x15B3): that needs root or the capability CAP_NET_RAW.\n\n"
                         "Grant the capability to the program once (again after every new build):") +
               "\n\n    sudo setcap cap_net_raw+ep " + program + "\n\n" +
               Translate("scripts/run.sh does this when it builds and starts the program.");
    return name + " " +
           Translate("cannot open the raw network socket through which it reaches its hardware\n"
                     "modules (EtherType 0x15B3):") +
           " " + std::strerror(error) + ".";
}

std::string ResolveStartArgument(const std::string& argument, const std::string& startDir)
{
    if (argument.empty()) return {};
    const fs::path path(argument);
    if (path.is_absolute() || startDir.empty()) return argument;
    return (fs::path(startDir) / path).lexically_normal().string();
}

bool PathNamesSomething(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}
