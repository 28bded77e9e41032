#pragma once

// The I/O mapping tables: the one table that says which hardware reference stands
// behind every machine signal. It holds the module list (the opened hardware modules,
// the first being the primary module), one slot for each of the 2048 input and 2048
// output signal numbers, and the backup lists that keep the entries last read from the
// mapping file ("MappingTable.txt"). The configuration dialogs assign and remove pins
// through it, the real machine reads and drives signals through it, and the file is read
// and written by ReadMapping and WriteMapping (IoMappingFile.cpp).
//
// Invariants: a slot holds the signal of its number; standard signals (below 100) stay
// when they lose their pin, user signals go with their last pin; a module pin that a
// signal holds is allocated on its module; a register pin refers to a register of the
// Modbus table (read registers for inputs, write registers for outputs).
//
// Threads: the tables are changed on the GUI thread (dialogs, reading the file,
// connecting the hardware) while the machine's worker reads them in its I/O poll. Every
// change takes the tables' lock; the GUI thread, being the only one that changes them,
// reads without it, and every other thread holds Lock() for as long as it uses a signal,
// a pin or a module it found here. The lock is recursive. Nothing here is destroyed
// while a reader holds the lock.

#include "io/IoModule.h"
#include "io/IoPin.h"
#include "io/NameCache.h"
#include "io/Signal.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Modbus;
class ParaFile;
struct ModuleInfoRecord;
class ZemtModule;

// Which registers the Modbus table has, as the mapping checks register pins against it.
// Installed by the Modbus table; without one no register exists.
class ModbusRegisterLookup {
public:
    virtual bool HasRegister(int device, int reg, int direction) const = 0;

protected:
    ~ModbusRegisterLookup() = default;
};

class IoMapping {
public:
    // Empty module list, no signals but the standard ones (AddDefaultSignals).
    IoMapping();
    // Releases and deletes every signal, then closes and deletes the modules.
    ~IoMapping();
    IoMapping(const IoMapping&) = delete;
    IoMapping& operator=(const IoMapping&) = delete;

    // For threads other than the GUI thread: hold it while using what the tables hold.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(lock_); }

    // The Modbus table that register pins are checked against (nullptr for none). It must
    // outlive the tables' use of it.
    void SetRegisterLookup(const ModbusRegisterLookup* lookup);

    // ---- Signals ------------------------------------------------------------------------

    // Creates every standard input and output signal without a pin, with its name and
    // default invert flag or safety level.
    void AddDefaultSignals();
    // Assigns the buttons and LEDs of the handwheel or handset module to the handwheel
    // signals (60..79 in, 60..74 out); false when there is no such module. Assignments
    // that fail are skipped.
    bool AddHandwheelSignals();
    // The first panel module of the list decides: itself for the handwheel and handset
    // variants, null for the key-matrix panel; null without one.
    ZemtModule* FindHandwheelModule() const;

    // Binds input n (0..2047) to the pin, creating the signal when needed; the name is set
    // when not empty. False when n is out of range, the input already has a pin (unassign
    // it first), no module owns a module pin or the module refuses it, or the Modbus table
    // lacks a register pin's read register.
    bool AssignInput(int n, const IoPin& pin, bool invert, const std::string& name);
    bool AssignInputPin(int n, int globalPin, bool invert, const std::string& name);
    // An analogue input on a read register, scaled from minReg..maxReg to minVal..maxVal.
    // False as AssignInput, and for a pin that is no register pin.
    bool AssignInputRegister(int n, const IoPin& pin, double minVal, double maxVal, int minReg,
                             int maxReg, const std::string& name);
    // Takes the pin away (releasing a module pin); a user signal goes with it, a standard
    // signal keeps its name, invert flag and range.
    void UnassignInput(int n);

    // Adds a pin to output n (up to ten; output 5 takes one). False when n is out of range,
    // the output has ten pins, output 5 has its pin, the output is an analogue one with its
    // register, or the pin is refused as for inputs (write registers).
    bool AssignOutput(int n, const IoPin& pin, const std::string& name);
    bool AssignOutputPin(int n, int globalPin, const std::string& name);
    // An analogue output on a write register, alone in its slot 0. False when the output
    // has a pin, the pin is no register pin or the write register does not exist.
    bool AssignOutputRegister(int n, const IoPin& pin, double minVal, double maxVal, int minReg,
                              int maxReg, const std::string& name);
    // Removes one pin from output n; the later pins move down. A user signal goes with its
    // last pin, and an output without pins is no analogue output any more.
    void UnassignOutput(int n, const IoPin& pin);
    // Removes the pin from the first output, in number order, that holds it.
    void UnassignOutputPin(const IoPin& pin);
    // Removes every pin of output n.
    void ClearOutputPins(int n);
    // Releases every module pin, deletes every signal (standard ones too) and empties the
    // backup lists.
    void ClearSignals();

    // The signal of number n, or null (also for n outside 0..2047).
    InputSignal* GetInput(int n) const;
    OutputSignal* GetOutput(int n) const;
    // The next existing input after `signal` (from number 1 when null); false after 2047.
    bool NextInput(InputSignal*& signal) const;
    // Walks the (output signal, pin slot) pairs in number and slot order: slot 0 of every
    // output (also when unassigned), then each later slot while it is assigned. Start
    // with signal and pin null; a null pin with a signal goes on with the next signal.
    bool NextOutputPinIndexed(OutputSignal*& signal, IoPin*& pin, int& index) const;
    bool NextOutputPin(OutputSignal*& signal, IoPin*& pin) const;
    // The lowest free user signal number (100..2047), 0 when all are taken.
    int FindFreeInputNumber() const;
    int FindFreeOutputNumber() const;

    // The text lists show for a pin: "0" unassigned, "net #N<n>", "MB: <reg hex>-<bit>",
    // or the module's name of the pin (empty when no module owns the number).
    std::string GetPinText(const IoPin& pin) const;

    // A signal the operator changed on the configuration page since the tables were last
    // cleared. A save that writes the entries as read (no module connected, or the
    // tables not taken as they stand) writes such a signal as the tables hold it.
    void NoteChangedInput(int n);
    void NoteChangedOutput(int n);

    // The entries as last read from the mapping file.
    const std::vector<BackupSignal>& GetBackupInputs() const { return backupInputs_; }
    const std::vector<BackupSignal>& GetBackupOutputs() const { return backupOutputs_; }
    // The entries the last reads did not understand, kept for the next save as they
    // stood: each field word with its value, in the order of the file.
    using KeptEntry = std::vector<std::pair<std::string, std::string>>;
    const std::vector<KeptEntry>& GetKeptInputs() const { return keptInputs_; }
    const std::vector<KeptEntry>& GetKeptOutputs() const { return keptOutputs_; }

    // ---- Modules ------------------------------------------------------------------------

    // The first module whose pin range holds the global pin number; null when none.
    IoModuleBase* FindModuleByPin(int globalPin) const;
    // The first module, null when the list is empty.
    IoModule* GetPrimaryModule() const;
    // The module after the given one; null for the last one, one not in the list, or an
    // empty list.
    IoModule* NextModule(const IoModule* module) const;
    int GetModuleCount() const;
    // The index of the first module with that address, -1 when none (an invalid address
    // matches nothing).
    int FindModuleIndex(const MacAddress& mac) const;
    // Puts the module in the place of the module with the same address, destroying that
    // one, or appends it; sets its position text ("#<1-based index>").
    void AddModule(std::unique_ptr<IoModule> module);
    // Hands out the global pin numbers: each pin model of the list, in order, gets the
    // next range of its pin count; placeholders get none.
    void NumberModulePins();
    // The number of global pin numbers handed out.
    int GetPinTotal() const { return pinTotal_; }
    // Closes every open module on the link and forgets its id; the output image of a pin
    // model is cleared.
    void CloseModules();
    // Closes the modules, clears every signal, deletes the modules: everything is empty,
    // standard signals included, until the mapping file is read again.
    void DeleteModules();

    // The aliases operators gave modules, kept by address (GUI thread).
    NameCache& GetNameCache() { return nameCache_; }
    // A count that changes whenever the module list does (an entry replaced, the list
    // deleted): what holds on to a module of the list (the Modbus schedule) lets go of it
    // when the count moved on.
    unsigned GetModuleListGeneration() const { return moduleListGeneration_.load(); }

    // ---- The module registry (ModuleRegistry.cpp, GUI thread) --------------------------

    // Loads the alias cache from the file, then, when the file has "moduleNum", rebuilds
    // the list: every parsable "moduleAdr_NN" becomes an unopened placeholder (with
    // moduleNum 0 the general configuration's ControllerAdr does). Without "moduleNum" the
    // list stays as it is.
    void ReadModules(ParaFile& file);
    // Opens every listed module through the driver (TheDriver), identifies it and puts the
    // pin model of its kind in its place, then numbers the pins again. Returns 0 when a
    // module could not be opened or was not recognised (or the list is empty), 1 when one
    // has firmware below its minimum, else the primary module's kind; the last entry that
    // sets the result decides. When an entry was replaced, every signal assignment is
    // cleared: the caller reads the mapping file again.
    int CheckModulesOpen();
    // Switches the mapped outputs off and sends every open module its output word at once
    // (and the primary module its PWM off: duty 0, full duty when inverted). Unless `all`,
    // outputs with safety level bit 0 stay on, but for the safety loops (11, 12) without a
    // redundant circuit and the servo enable (1) unless it is permanent.
    void AllOutputsOff(bool all);
    // The alias of the module of that record, "" without; an empty alias changes nothing.
    std::string GetAlias(const ModuleInfoRecord& info) const;
    void SetAlias(const ModuleInfoRecord& info, const std::string& alias);
    // "<type word> <alias>" for a module with an alias, else its label.
    std::string GetModuleDisplayName(const ModuleInfoRecord& info) const;
    // Empties the Modbus schedule (TheModbus unless named) and schedules the read register
    // of every input signal on a register pin, in signal order.
    void CompileModbusSchedule();
    void CompileModbusSchedule(Modbus& modbus);
    // Both input signals exist, have a pin, and the pins are equal.
    bool SameInputPin(int a, int b) const;
    // The signal exists and its (first) pin is assigned.
    bool IsOutputMapped(int n) const;
    bool IsInputMapped(int n) const;

    // ---- The mapping file ("MappingTable.txt" or a package's file of that format) -------

    // Replaces the tables with the file's entries, or merges them into the tables when
    // the file says "KeepExisting=1". Entries whose pin cannot be taken leave their
    // signal without it. An entry this version does not understand (a value that is no
    // number, a required key missing, a signal number out of range, a signal type it does
    // not know) is reported to the operator, skipped, and kept aside as it stands; the
    // texts are returned.
    std::vector<std::string> ReadMapping(ParaFile& file);
    // Writes the tables (or, without connected hardware, the entries read last), after
    // them the entries kept aside as they stood, when asked the module list, and the
    // alias cache into the file and saves it; false when the save failed. A key of a
    // written entry that this save did not set goes, so that nothing of an entry that
    // stood there before mixes into the one written now.
    [[nodiscard]] bool WriteMapping(ParaFile& file, bool withModules);

    // ---- Snapshots (IoMappingSnapshot.cpp, GUI thread) ---------------------------------

    // What the signal tables hold at one moment: every signal with its pins, name, range,
    // invert flag or safety level, and the entries kept from the mapping file. The module
    // list is not part of it.
    struct Snapshot {
        struct Output {
            Signal signal;
            std::array<IoPin, OutputPinSlots> pins{};
            int safetyLevel = 0;
        };
        std::vector<InputSignal> inputs;
        std::vector<Output> outputs;
        std::vector<BackupSignal> backupInputs;
        std::vector<BackupSignal> backupOutputs;
        std::vector<KeptEntry> keptInputs;
        std::vector<KeptEntry> keptOutputs;
        bool mappingRead = false;
        std::set<int> changedInputs;
        std::set<int> changedOutputs;
    };
    Snapshot TakeSnapshot() const;
    // Puts the signal tables back as the snapshot holds them, the pins' claims on their
    // modules included, and the pins of every output in the snapshot's order. A signal
    // object that is in both keeps its identity (an output its commanded state, sent again
    // at the next command); a pin whose module is gone or refuses it leaves its signal
    // without it.
    void Restore(const Snapshot& snapshot);

private:
    IoModuleBase* ModuleOfPin(const IoPin& pin) const;
    bool HasRegister(const IoPin& pin, int direction) const;
    // Whether the pin may be taken: a module pin is allocated on its module (returned
    // in `module`), a register must exist; nets and unassigned pins pass.
    bool TakePin(const IoPin& pin, bool output, IoModuleBase*& module);
    static void ReleasePin(const IoPin& pin, IoModuleBase* module, bool output);
    void ReadEntries(ParaFile& file, std::vector<std::string>& problems);
    // One entry of the file; false when it was skipped.
    bool ReadInputEntry(ParaFile& file, int index, std::vector<std::string>& problems);
    bool ReadOutputEntry(ParaFile& file, int index, std::vector<std::string>& problems);

    mutable std::recursive_mutex lock_;
    std::vector<std::unique_ptr<IoModule>> modules_;
    std::array<std::unique_ptr<InputSignal>, NumSignals> inputs_;
    std::array<std::unique_ptr<OutputSignal>, NumSignals> outputs_;
    int pinTotal_ = 0;
    std::vector<BackupSignal> backupInputs_;
    std::vector<BackupSignal> backupOutputs_;
    std::vector<KeptEntry> keptInputs_;
    std::vector<KeptEntry> keptOutputs_;
    // A mapping file was read since the tables were last cleared: an empty list written
    // then is what the file held.
    bool mappingRead_ = false;
    // The signals changed on the configuration page (NoteChanged...).
    std::set<int> changedInputs_;
    std::set<int> changedOutputs_;
    const ModbusRegisterLookup* registers_ = nullptr;
    NameCache nameCache_;
    std::atomic<unsigned> moduleListGeneration_{0};
};

// The tables of the program, built at program load.
extern IoMapping TheIoMapping;

// GetPinText on TheIoMapping.
std::string GetPinText(const IoPin& pin);

// Whether the file configures modules: "moduleNum" present and above 0.
bool HasConfiguredModules(ParaFile& file);

// The mapping file read into the tables once the connection has found its modules.
// Without a module, demo mode keeps one all the same, so that signals can be assigned:
// it is added before the file is read, so that the signals saved on its pins have them
// again. True when that module was added.
bool ReadSessionMapping(IoMapping& mapping, ParaFile& file);

// Saves the mapping with the module list as the machine configuration and the hardware
// selection save it: MappingTableFile emptied, then WriteMapping. That stores the general
// settings and saves "ParameterTable.txt" as well; a failure of that save is not told
// here, since the caller saves that table next and tells it. True when the mapping file
// was written.
[[nodiscard]] bool WriteMappingTableFile(IoMapping& mapping);
