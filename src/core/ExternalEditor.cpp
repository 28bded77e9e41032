/*
 * Hands the configured editor and one program file to a detached process start. Every failure
 * comes back as an errno value, and a failed start is also logged.
 */
#include "core/ExternalEditor.h"

#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "platform/Process.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

bool UsesExternalEditor(const GuiParameters& params) { return params.ExternerEditor && !params.ExternEditorPath.empty(); }

int StartExternalEditor(const GuiParameters& params, const std::string& programFile, pid_t* started)
{
    if (params.ExternEditorPath.empty() || programFile.empty()) return EINVAL;
    // An absolute path cannot be taken for an option of the editor.
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::absolute(programFile, ec);
    if (ec) return EINVAL;
    pid_t pid = 0;
    const int error = StartProcess({params.ExternEditorPath, file.string()}, pid, StartMode::Detached);
    if (error != 0) {
        LogMessage(LogUserError, "#EDITOR cannot start %s: %s", params.ExternEditorPath.c_str(), std::strerror(error));
        return error;
    }
    // The process id has exactly one owner afterwards: the caller when it passed a pointer,
    // otherwise ReleaseProcess. After an error *started is left untouched.
    if (started)
        *started = pid;
    else
        ReleaseProcess(pid);
    return 0;
}
