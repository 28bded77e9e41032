#include "hwsetup/HardwareCommit.h"

#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"
#include "io/ModuleIdentity.h"

#include <memory>
#include <string>

namespace {

constexpr int DemoNoHardware = 1;
constexpr int DemoHardware = 2;
constexpr int DemoHardwareDemoChosen = 3;

// The two general settings the dialog changes, as they stood before "Save".
struct SavedSettings {
    int demoMode;
    std::string controllerAdr;

    static SavedSettings Take() { return {TheGeneralConfig.DemoMode.Get(), TheGeneralConfig.ControllerAdr.Get()}; }
    void PutBack() const
    {
        TheGeneralConfig.DemoMode = demoMode;
        TheGeneralConfig.ControllerAdr = controllerAdr;
    }
};

// Puts the configured modules back from the files; "ParameterTable.txt" is written.
void Restore(const HardwareStart& start, const SavedSettings& saved, HardwareCommitHost& host)
{
    TheGeneralConfig.Load(ParameterTableFile, true);
    // The file's text already holds what "Save" chose: the settings from before it stand.
    saved.PutBack();
    TheIoMapping.DeleteModules();
    if (start.valid) {
        TheIoMapping.ReadModules(MappingTableFile);
        if (host.OpenModules() != 0) TheIoMapping.ReadMapping(MappingTableFile);
    } else {
        TheGeneralConfig.DemoMode = TheGeneralConfig.DemoMode.Get() | 1;
    }
    TheGeneralConfig.Save(ParameterTableFile, true);
    WriteOrTell(ParameterTableFile);
}

// Saves the mapping with the module list, then the general settings; a table that could
// not be saved is told and stays marked for the next save. True when both were saved.
bool SaveSelection()
{
    const bool mapped = WriteMappingTableFile(TheIoMapping);
    if (!mapped) TellFailedWrite(Translate("System error!"), MappingTableFile);
    return WriteOrTell(ParameterTableFile) && mapped;
}

} // namespace

int HardwareCommitHost::OpenModules() { return TheIoMapping.CheckModulesOpen(); }

HardwareCommitResult CommitHardwareSelection(const HardwareStart& start, const HardwareOutcome& choice,
                                             HardwareCommitHost& host)
{
    HardwareCommitResult result;
    const SavedSettings saved = SavedSettings::Take();
    if (!choice.saved) {
        Restore(start, saved, host);
        return result;
    }
    bool valid = choice.valid && !choice.inUse.empty();
    if (valid) {
        const MacAddress primary(std::to_array(choice.inUse[0].mac));
        TheGeneralConfig.ControllerAdr = primary.ToText();
        TheGeneralConfig.DemoMode = choice.demoTicked ? DemoHardwareDemoChosen : DemoHardware;
        result.primaryChanged = !primary.Equals(start.primaryMac);
        result.newPrimaryKind = GetModuleKind(choice.inUse[0]);
    } else {
        TheGeneralConfig.ControllerAdr = std::string();
        TheGeneralConfig.DemoMode = DemoNoHardware;
    }
    TheGeneralConfig.Save(ParameterTableFile, true);
    TheIoMapping.DeleteModules();
    if (valid) {
        for (const ModuleInfoRecord& record : choice.inUse) {
            auto module = std::make_unique<IoModule>();
            module->SetMac(MacAddress(std::to_array(record.mac)));
            TheIoMapping.AddModule(std::move(module));
        }
    }
    if (host.OpenModules() != 0) {
        TheIoMapping.ReadMapping(MappingTableFile);
        if (valid && (!result.primaryChanged || host.RunEstopTest())) {
            // A selection that could not be saved is in force but not committed: the
            // operator has been told, and the tables keep it for their next save.
            result.committed = SaveSelection();
            if (start.valid && (start.primaryKind == WideBoardKind) != (result.newPrimaryKind == WideBoardKind))
                host.WarnTypeChange();
            if (result.committed)
                LogMessage(LogUserWarning, "HardwareDialog: selection committed, DemoMode %d",
                           TheGeneralConfig.DemoMode.Get());
            else
                LogMessage(LogUserWarning, "HardwareDialog: the selection could not be saved");
            return result;
        }
    } else if (valid) {
        // The modules did not all open: nothing is committed, and the settings from
        // before "Save" stand again (also in the file's text).
        valid = false;
        saved.PutBack();
        TheGeneralConfig.Save(ParameterTableFile, true);
        LogMessage(LogUserWarning, "HardwareDialog: the chosen modules did not all open");
    }
    if (!valid) return result;
    // The emergency-stop test failed or was cancelled.
    LogMessage(LogUserWarning, "HardwareDialog: safety test not passed, the configured modules are restored");
    Restore(start, saved, host);
    return result;
}
