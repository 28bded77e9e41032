/*
 * Composes start-up messages and judges paths, handing strings and truth values back to the
 * caller. Nothing is shown, logged or changed here; only the existence test looks at the disk.
 */
#include "app/StartupChecks.h"

#include "core/GeneralConfig.h"
#include "core/Language.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// The reason, the helper's path and the command stay outside the translated pieces, so the command
// reads the same in every language.
std::string RawSocketProblemText(const std::string& reason, const std::string& helper)
{
    if (reason.empty()) return {};
    return std::string(ProgramName) + " " +
           Translate("cannot open the raw network sockets (EtherType 0x15B3) through which it reaches\n"
                     "its hardware modules:") +
           "\n" + reason + "\n\n" +
           Translate("Grant the capability CAP_NET_RAW to the program's link helper, which holds the\n"
                     "sockets for it, once (again after every new build of the helper):") +
           "\n\n    sudo setcap cap_net_raw+ep " + helper + "\n\n" +
           Translate("scripts/run.sh does this when it builds and starts the program.");
}

std::string NetworkProblemText(const std::string& accessReason, const std::string& helper)
{
    std::string text = Translate("There seems to be no active network adaptor. Press OK if\n"
                                 "you want to run in demo mode. If not choose Cancel to quit\n"
                                 "the program.");
    if (!accessReason.empty())
        return text + "\n\n" + RawSocketProblemText(accessReason, helper);
    return text + "\n\n" +
           Translate("No network card could be opened. Please check that the card is present,\n"
                     "switched on and up (not deactivated by power save mode, especially\n"
                     "for battery powered devices like notebooks). Then restart the software.");
}

// Works on the text alone, so a path that does not exist passes too. Started in "/work", the
// argument "sets/../part.nc" becomes "/work/part.nc".
std::string ResolveStartArgument(const std::string& argument, const std::string& startDir)
{
    if (argument.empty()) return {};
    const fs::path path(argument);
    if (path.is_absolute() || startDir.empty()) return argument;
    return (fs::path(startDir) / path).lexically_normal().string();
}

// The link itself is examined, not its target, so a dangling symbolic link counts as something.
// Errors such as a folder that may not be searched give false instead of an exception; ec is
// tested last because the call before it fills it.
bool PathNamesSomething(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}
