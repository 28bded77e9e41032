#pragma once

// What "Save" and Cancel of the controller hardware dialog do after its modal loop: on
// "Save" the selection goes into the general configuration ("DemoMode", "ControllerAdr"),
// the module registry and the two files "ParameterTable.txt" and "MappingTable.txt", once
// a changed primary module has passed the emergency-stop test; every other way out puts
// the configured modules back from the mapping file. "DemoMode" and "ControllerAdr" are
// put back as they stood before "Save" on every way that does not commit, but one: a
// "Save" whose tables cannot be written is in force and not committed (the tables keep it
// for their next save). A table that cannot be saved is told to the operator at once.
//
// GUI thread only; opening the modules blocks it while the driver scans for them.

#include "driver/src/DriverRecords.h"
#include "driver/src/MacAddress.h"

#include <vector>

// The dialog's state as it opened.
struct HardwareStart {
    bool valid = false;
    MacAddress primaryMac; // not valid without a valid configuration
    int primaryKind = 0;
};

// What the operator left in the dialog.
struct HardwareOutcome {
    bool saved = false; // "Save", not Cancel
    bool valid = false;
    bool demoTicked = false;
    std::vector<ModuleInfoRecord> inUse;
};

// The window's part of the commit, and the registry's opening of the modules (replaced
// by the tests that run without a driver).
class HardwareCommitHost {
public:
    virtual ~HardwareCommitHost() = default;
    // Both phases of the emergency-stop test; true when both passed.
    virtual bool RunEstopTest() = 0;
    // The "Hardware Type change" notice.
    virtual void WarnTypeChange() = 0;
    // IoMapping::CheckModulesOpen on the program's registry.
    virtual int OpenModules();
};

struct HardwareCommitResult {
    bool committed = false;      // Run's result: saved in both tables
    bool primaryChanged = false; // GetSelection's result
    int newPrimaryKind = 0;
};

// The module kind whose change of board the notice is about (Lonvek2).
constexpr int WideBoardKind = 7;

// Commits or restores as above on TheGeneralConfig, TheIoMapping, ParameterTableFile and
// MappingTableFile.
HardwareCommitResult CommitHardwareSelection(const HardwareStart& start, const HardwareOutcome& choice,
                                             HardwareCommitHost& host);
