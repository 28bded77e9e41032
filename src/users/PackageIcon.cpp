/*
 * Cleans the typed icon name, exports the chosen parts into a package of that name and then puts a
 * launcher for it on the desktop. The package is written first, so that a failed export leaves no
 * new launcher behind.
 */
#include "users/PackageIcon.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "users/ParameterPackage.h"

namespace {

bool IsKept(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

} // namespace

std::string PackageIconName(const std::string& typed)
{
    std::string name;
    for (const char c : typed) {
        const char kept = c == ' ' ? '_' : c;
        // Characters outside the set are dropped, and a dot counts as leading until something has
        // been kept: "/..a b" becomes "a_b".
        if (!IsKept(kept) || (kept == '.' && name.empty())) continue;
        name += kept;
    }
    return name;
}

std::string PackageIconPath(const std::string& name)
{
    return GetUserDataDir() + "/" + name + ".ini";
}

PackageIconResult CreatePackageIcon(const std::string& name, int partMask, const std::string& program,
                                    const std::string& programDir, std::string* problem)
{
    const std::string package = PackageIconPath(name);
    LogMessage(LogUserMessage, "CreateIcon %s: %s", name.c_str(), package.c_str());
    // Only a name that the cleaning leaves unchanged is taken, so raw text such as "a b" or "../x"
    // is refused before a file is written.
    if (name.empty() || name != PackageIconName(name)) {
        if (problem) *problem = "no usable icon name";
        return PackageIconResult::PackageFailed;
    }
    if (!ExportParameters(package, partMask, problem)) return PackageIconResult::PackageFailed;
    const std::string description = std::string(ProgramName) + " " + name;
    if (!CreateDesktopShortcut(name, program, description, programDir, {package})) {
        if (problem) *problem = "the launcher could not be written";
        LogMessage(LogUserMessage, "CreateIcon %s: the launcher could not be written", name.c_str());
        return PackageIconResult::LauncherFailed;
    }
    return PackageIconResult::Created;
}
