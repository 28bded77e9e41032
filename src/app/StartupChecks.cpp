#include "app/StartupChecks.h"

#include "core/GeneralConfig.h"
#include "core/Language.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string RawSocketProblemText(const std::string& reason, const std::string& program)
{
    if (reason.empty()) return {};
    return std::string(ProgramName) + " " +
           Translate("cannot open the raw network sockets (EtherType 0x15B3) through which it reaches\n"
                     "its hardware modules:") +
           "\n" + reason + "\n\n" +
           Translate("Grant the capability CAP_NET_RAW to the program once (again after every new build):") +
           "\n\n    sudo setcap cap_net_raw+ep " + program + "\n\n" +
           Translate("scripts/run.sh does this when it builds and starts the program.");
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
