/*
 * Carries the General settings between the record and editable members, turning flags and numbers
 * into list choices and back. Load also looks up the stored language name among the catalogs
 * found, and Store writes a name only while the index is valid. Folder paths are brought to '/' on
 * the way in.
 */
#include "config/ConfigGeneralValues.h"

#include "core/GeneralConfig.h"
#include "core/MachineTypes.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    // The size test must come first: std::equal takes only the start of b and would read past the
    // end of a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char above 127 can
               // have; hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Takes the entry count from the array's type, so a table that gains an entry needs no second
// change here.
template <size_t N>
int Count(const std::array<const char*, N>&)
{
    return static_cast<int>(N);
}

} // namespace

std::string WithPlatformSeparators(const std::string& path)
{
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

void ConfigGeneralValues::Load(const GeneralConfig& config, std::vector<std::string> catalogs)
{
    languages = std::move(catalogs);
    // Without a match this stays -1, and Store then keeps the record's language even though no
    // catalog carries that name.
    language = -1;
    const std::string stored = config.Language.Get();
    for (size_t i = 0; i < languages.size(); ++i)
        if (SameIgnoringCase(languages[i], stored)) {
            language = static_cast<int>(i);
            break;
        }
    machineType.Load(config.MachineType, GetNumMachineTypes());
    description = config.MachineDescr.Get();
    stopOnError = config.StopOnError;
    ignoreZPreview = config.ignoreZPreview;
    loadLastJob = config.LoadLastJob;
    // The names cross over: RestoreTransformation2 belongs to the coordinate transformation,
    // RestoreTransformation to the surface mapping. Store has to use the same pairing, or the two
    // settings would swap at each save.
    restoreTransformation.Load(config.RestoreTransformation2, Count(RestoreEntries));
    restoreSurfaceMapping.Load(config.RestoreTransformation, Count(RestoreEntries));
    toolChangeMode.Load(config.ToolChangeMode, Count(ToolChangeEntries));
    alwaysG79 = config.AlwaysG79;
    toolChangeInterruptible = config.ToolChangeInt;
    g53Mode.Load(config.ModalG53, Count(G53Entries));
    // The flag doubles as the entry's index: 0 is metric, 1 is imperial.
    displayUnits.Load(config.DisplayInch ? 1 : 0, Count(DisplayUnitEntries));
    watchMode.Load(config.WatchFileMode, Count(WatchModeEntries));
    watchFolder = WithPlatformSeparators(config.WatchFileDir.Get());
    updateType.Load(config.UpdateType, Count(UpdateEntries));
}

void ConfigGeneralValues::Store(GeneralConfig& config) const
{
    if (language >= 0 && language < static_cast<int>(languages.size()))
        config.Language = languages[static_cast<size_t>(language)];
    config.UpdateType = updateType.Store();
    config.MachineType = machineType.Store();
    config.MachineDescr = description;
    config.StopOnError = stopOnError;
    config.ignoreZPreview = ignoreZPreview;
    config.LoadLastJob = loadLastJob;
    config.RestoreTransformation2 = restoreTransformation.Store();
    config.RestoreTransformation = restoreSurfaceMapping.Store();
    config.ToolChangeMode = toolChangeMode.Store();
    config.ToolChangeInt = toolChangeInterruptible;
    config.AlwaysG79 = alwaysG79;
    config.DisplayInch = displayUnits.Store() != 0;
    config.WatchFileMode = watchMode.Store();
    config.WatchFileDir = watchFolder;
    config.ModalG53 = g53Mode.Store();
}

std::string ConfigGeneralValues::WatchFolderOfChoice(const std::string& chosenPath)
{
    std::string folder = WithPlatformSeparators(chosenPath);
    // The empty test guards back(), which is undefined on an empty string. "D:\jobs" and
    // "D:\jobs\" both give "D:/jobs/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string ConfigGeneralValues::WatchChooserStart(const std::string& watchFolder, const std::string& ncFilePath)
{
    return watchFolder.empty() ? ncFilePath : watchFolder;
}
