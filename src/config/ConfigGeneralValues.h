#pragma once

// The values of the machine configuration's "General" page: the language, the machine
// type and its description, the display units, the automatic reload and its watch folder,
// the preview and restore options, the tool change, G53 and the update channel. Every one
// is a field of the general configuration (GeneralConfig): Load takes them, Store writes
// them back. The choices' entries are the English texts below, shown translated; a choice
// stores the index of its entry, never its text, except the language, which stores the
// catalog's name. A plain value type; the configuration dialog fills its controls from it.

#include "config/ChoiceValue.h"

#include <array>
#include <string>
#include <vector>

class GeneralConfig;

class ConfigGeneralValues {
public:
    static constexpr std::array<const char*, 2> DisplayUnitEntries{"metric (mm)", "imperial (inch)"};
    static constexpr std::array<const char*, 5> WatchModeEntries{
        "never", "ask if same file is modified", "ask for any new file", "always without asking", "spool mode"};
    static constexpr std::array<const char*, 3> RestoreEntries{"on request", "always", "never"};
    static constexpr std::array<const char*, 3> ToolChangeEntries{"manually", "automatic", "ignore"};
    static constexpr std::array<const char*, 3> G53Entries{"always modal", "always non-modal", "automatic"};
    static constexpr std::array<const char*, 3> UpdateEntries{"never", "official releases", "beta versions"};
    // The G53 entry that changes nothing for the macros (no warning when chosen), and the
    // update entry that asks for beta versions (warned).
    static constexpr int G53Automatic = 2;
    static constexpr int UpdateBeta = 2;

    // The language catalogs offered, in the order found, and the one selected (-1: none,
    // which keeps "Language" as it is).
    std::vector<std::string> languages;
    int language = -1;
    // Index of GetMachineTypeName's table.
    ChoiceValue machineType;
    std::string description;
    ChoiceValue displayUnits;
    ChoiceValue watchMode;
    std::string watchFolder;
    bool loadLastJob = false;
    bool stopOnError = false;
    bool ignoreZPreview = false;
    // "Restore coordinate transformation ..." ("RestoreTransformation2") and "Restore
    // surface mapping ..." ("RestoreTransformation").
    ChoiceValue restoreTransformation;
    ChoiceValue restoreSurfaceMapping;
    ChoiceValue toolChangeMode;
    bool alwaysG79 = false;
    bool toolChangeInterruptible = false;
    ChoiceValue g53Mode;
    ChoiceValue updateType;

    // Takes the record's values; `catalogs` are the language catalogs found, and the one
    // named by "Language" (compared without regard to case) is selected. The watch folder
    // is shown with this platform's separators.
    void Load(const GeneralConfig& config, std::vector<std::string> catalogs);
    // Writes the values into the record; "Language" only when a catalog is selected.
    void Store(GeneralConfig& config) const;

    // The watch folder's text for a folder chosen by the operator: its path, with this
    // platform's separators, and one separator at its end.
    static std::string WatchFolderOfChoice(const std::string& chosenPath);
    // The folder the folder chooser starts in: the watch folder, or the folder of the last
    // NC file when none is set.
    static std::string WatchChooserStart(const std::string& watchFolder, const std::string& ncFilePath);
};

// The folder path with every '\' or '/' turned into this platform's separator ('/').
std::string WithPlatformSeparators(const std::string& path);
