/*
 * Carries one editing session of the machine configuration from Open to either Apply or Discard.
 * Open copies the live records into page values and takes a snapshot of the I/O mapping. Apply
 * stores the pages into the live records and writes the files, while Discard puts back the
 * language catalog and the mapping. Open has to run first, because Discard relies on the language
 * and snapshot it saved.
 */
#include "configedit/ConfigChange.h"

#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "machine/MachineState.h"

namespace {

constexpr int LogParameters = 0x11;

// Tells the operator that the file could not be written.
void ReportFailedWrite(const ParaFile& file, std::vector<std::string>& failed)
{
    failed.push_back(file.GetName());
    ShowOperatorMessage({Translate("System error!"), FailedWriteText(file), false});
}

} // namespace

void ConfigChange::Open()
{
    // The working copy comes first because the special and safety pages load from it, not from the
    // live record.
    machine = TheMachineConfig;
    axes = TheAxisAssignment;
    languageAtOpen_ = TheGeneralConfig.Language.Get();
    languageChanged_ = false;
    general.Load(TheGeneralConfig, FindLanguageCatalogs());
    extras.Load(TheGeneralConfig);
    special.Load(TheGeneralConfig, machine);
    safety.Load(TheGeneralConfig, machine);
    maintenance.Load(TheGeneralConfig);
    mapping_ = TheIoMapping.TakeSnapshot();
}

void ConfigChange::SelectLanguage(int index)
{
    if (index < 0 || index >= static_cast<int>(general.languages.size())) return;
    general.language = index;
    // A catalog that cannot be loaded leaves the built-in texts; the choice stays.
    LoadLanguageCatalog(general.languages[static_cast<size_t>(index)]);
    languageChanged_ = true;
}

std::vector<std::string> ConfigChange::Apply()
{
    std::vector<std::string> failed;
    general.Store(TheGeneralConfig);
    extras.Store(TheGeneralConfig);

    MappingTableFile.ClearLines();
    if (!TheIoMapping.WriteMapping(MappingTableFile, true)) ReportFailedWrite(MappingTableFile, failed);

    // This page and the safety page also write into the working machine copy, so they must store
    // before it replaces the live one below; their changes would otherwise miss the file.
    special.Store(TheGeneralConfig, machine);
    safety.Store(TheGeneralConfig, machine);
    maintenance.Store(TheGeneralConfig);

    TheMachineConfig = machine;
    TheAxisAssignment = axes;
    TheAxisAssignment.Save(ParameterTableFile);
    TheMachineConfig.SaveAxes(ParameterTableFile);
    TheGeneralConfig.Save(ParameterTableFile, true);
    // A failed write is noted, and the steps after it still run.
    if (!ParameterTableFile.Write()) ReportFailedWrite(ParameterTableFile, failed);

    // The variable store tells the operator itself.
    if (MachineState* state = ActiveMachineState.load(); state && !state->WriteAllVars(VariableTableFile))
        failed.push_back(VariableTableFile.GetName());
    ParaFile::SyncFile();
    for (const std::string& name : failed) LogMessage(LogParameters, "Configuration: %s not saved", name.c_str());
    return failed;
}

void ConfigChange::Discard()
{
    if (languageChanged_) LoadLanguageCatalog(languageAtOpen_);
    languageChanged_ = false;
    TheIoMapping.Restore(mapping_);
}

void ConfigChange::KeepBackupAdvice()
{
    // The flag is cleared only when it is set and no full backup is recorded as done.
    if (!TheGuiParameters.FullBackupDone && TheGuiParameters.GetDontAnoyFlag(BackupSettingsMsgId))
        TheGuiParameters.SetDontAnoyFlag(BackupSettingsMsgId, false);
}
