#pragma once

// The machine configuration as the configuration dialog edits it: the one change object
// of that dialog. Open takes the values of the pages from the live records and makes the
// working copies of the machine configuration and the axis assignment; the dialog shows
// and edits the page values; Apply stores them and writes the parameter files; Discard
// leaves every live object as it was at Open.
//
// Apply, in this order: the general values go straight into TheGeneralConfig and the
// machine values into the working copy; the signal mapping is written to
// "MappingTable.txt"; the variables go into the active view; the working copy becomes
// TheMachineConfig and the motors' axis ids TheAxisAssignment, built with the machine type
// and display flags just stored; both and the general record are written to
// "ParameterTable.txt"; the persistent variables of the active view to
// "VariableTable.txt". The axis shown on the Axes Config page is taken back by the dialog
// before (its questions need the operator). Every file is written
// whether anything changed or not. A file that cannot be written is told to the operator
// with its name (the operator message box) and stays marked modified; the other files are
// still written, and the records keep the new values.
//
// While the dialog is open the language of a choice is loaded at once (SelectLanguage),
// and the I/O assignments change the live signal mapping; Discard loads the language of
// the configuration again and puts the mapping back as Open found it, pins and their
// claims on the modules included.
//
// GUI thread only, while the machine is idle (the owner refuses to open the dialog while
// it runs).

#include "config/ConfigAssignValues.h"
#include "config/ConfigAxesValues.h"
#include "config/ConfigExtrasValues.h"
#include "config/ConfigGeneralValues.h"
#include "config/ConfigJogValues.h"
#include "config/ConfigMaintenanceValues.h"
#include "config/ConfigPrompter.h"
#include "config/ConfigSafetyValues.h"
#include "config/ConfigSignalPage.h"
#include "config/ConfigSpecialValues.h"
#include "config/ConfigVariableValues.h"
#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"
#include "io/IoMapping.h"

#include <string>
#include <vector>

class ParaFile;

class ConfigChange {
public:
    ConfigChange();
    ConfigChange(const ConfigChange&) = delete;
    ConfigChange& operator=(const ConfigChange&) = delete;

    // The working copies of TheMachineConfig and TheAxisAssignment.
    MachineConfig machine;
    AxisAssignment axes;
    // The pages' values.
    ConfigGeneralValues general;
    ConfigAssignValues assign;
    ConfigAxesValues axesPage;
    ConfigExtrasValues extras;
    ConfigSignalPage signals;
    ConfigJogValues jog;
    ConfigSpecialValues special;
    ConfigSafetyValues safety;
    ConfigVariableValues variables;
    ConfigMaintenanceValues maintenance;
    // Who answers the rules' questions and notices (the dialog installs itself).
    ConfigPrompter* prompter = &OperatorPrompter();

    // Takes the values, the working copies and a snapshot of the signal mapping; the
    // language choice offers the catalogs of the language folder.
    void Open();
    // Loads the catalog of general.languages[index] at once (the texts translated from
    // now on take it), selects it and notes the change.
    void SelectLanguage(int index);
    bool IsLanguageChanged() const { return languageChanged_; }

    // The apply step (above). Returns the full names of the files that could not be
    // written, each already told to the operator.
    std::vector<std::string> Apply();
    // Puts the language and the signal mapping back as Open found them. The records were
    // never touched.
    void Discard();

    // After the backup advice: until a full backup of the settings has been made, the
    // advice comes again at the next save, even when the operator switched it off.
    static void KeepBackupAdvice();

private:
    IoMapping::Snapshot mapping_;
    std::string languageAtOpen_;
    bool languageChanged_ = false;
};

// Tells the operator that the file could not be written and adds its name to `failed`.
void ReportFailedWrite(const ParaFile& file, std::vector<std::string>& failed);
