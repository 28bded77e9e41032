/*
 * Runs one editing session of the machine configuration: Open copies the live settings into
 * working copies and page values, and Apply or Discard ends it. Most pages touch only the copies,
 * but the I/O mapping and the language change live, which is why Open keeps a mapping snapshot and
 * the language for Discard to put back.
 */
#include "config/ConfigChange.h"

#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "io/Modbus.h"
#include "machine/MachineState.h"

void ReportFailedWrite(const ParaFile& file, std::vector<std::string>& failed)
{
    failed.push_back(file.GetName());
    TellFailedWrite(Translate("System error!"), file);
}

ConfigChange::ConfigChange() : signals(TheIoMapping, TheModbus) {}

void ConfigChange::Open()
{
    // The copies are filled before the pages load, since several pages keep pointers to these two
    // members; later assignments replace their contents in place and leave those pointers valid.
    machine = TheMachineConfig;
    axes = TheAxisAssignment;
    languageAtOpen_ = TheGeneralConfig.Language.Get();
    languageChanged_ = false;
    general.Load(TheGeneralConfig, FindLanguageCatalogs());
    assign.Load(TheGeneralConfig, machine, axes, TheGeneralConfig.MachineType);
    axesPage.Attach(machine, assign);
    extras.Load(TheGeneralConfig);
    signals.SetAssignment(&axes);
    signals.RefreshInputs();
    signals.RefreshOutputs();
    jog.Load(TheGeneralConfig, machine);
    special.Load(TheGeneralConfig, machine);
    safety.Load(TheGeneralConfig, machine);
    if (MachineState* state = ActiveMachineState.load()) variables.Load(TheGeneralConfig, *state);
    maintenance.Load(TheGeneralConfig);
    mapping_ = TheIoMapping.TakeSnapshot();
}

void ConfigChange::SelectLanguage(int index)
{
    if (index < 0 || index >= static_cast<int>(general.languages.size())) return;
    // Takes effect at once so the dialog can show the new language; the flag below makes Discard
    // reload the catalog in use at Open.
    general.language = index;
    // A catalog that cannot be loaded leaves the built-in texts; the choice stays.
    LoadLanguageCatalog(general.languages[static_cast<size_t>(index)]);
    languageChanged_ = true;
}

std::vector<std::string> ConfigChange::Apply()
{
    std::vector<std::string> failed;
    general.Store(TheGeneralConfig);
    assign.Store(TheGeneralConfig, machine);
    extras.Store(TheGeneralConfig);

    // Signal edits are already in the live mapping, so it only needs writing.
    if (!WriteMappingTableFile(TheIoMapping)) ReportFailedWrite(MappingTableFile, failed);

    jog.Store(TheGeneralConfig, machine);
    special.Store(TheGeneralConfig, machine);
    safety.Store(TheGeneralConfig, machine);
    MachineState* state = ActiveMachineState.load();
    if (state) variables.Store(TheGeneralConfig, *state, *prompter);
    maintenance.Store(TheGeneralConfig);

    // Waits until each page has stored its part into the working copy; the layout for the build
    // below is then read from the live settings.
    TheMachineConfig = machine;
    // The motors as the pages left them, with the machine type and flags just stored.
    TheAxisAssignment.Build(axes.GetMotorAxisIds(), GetAxisLayoutSettings());
    axes = TheAxisAssignment;
    TheAxisAssignment.Save(ParameterTableFile);
    TheMachineConfig.SaveAxes(ParameterTableFile);
    TheGeneralConfig.Save(ParameterTableFile, true);
    if (!ParameterTableFile.Write()) ReportFailedWrite(ParameterTableFile, failed);

    // The variable store tells the operator itself.
    if (state && !state->WriteAllVars(VariableTableFile))
        failed.push_back(VariableTableFile.GetName());
    // Reached even after failed writes, as a failure only adds a file name to the list returned.
    ParaFile::SyncFile();
    for (const std::string& name : failed) LogMessage(LogUserError, "Configuration: %s not saved", name.c_str());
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
    // As long as no full backup has been made, the flag that silences the backup message does not
    // stay set; afterwards it is left alone.
    if (!TheGuiParameters.FullBackupDone && TheGuiParameters.GetDontAnoyFlag(BackupSettingsMsgId))
        TheGuiParameters.SetDontAnoyFlag(BackupSettingsMsgId, false);
}
