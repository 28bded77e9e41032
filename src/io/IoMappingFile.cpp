// Reading and writing the mapping file: the signal tables of IoMapping, the addresses of
// the configured modules. One entry per input signal and one per output pin, under keys
// "<in|out><Field>_<NN>" (inSignal_00, outPin_12); see ReadMapping and WriteMapping.

#include "io/IoMapping.h"
#include "io/TarvikModule.h"

#include "core/Assert.h"
#include "core/FillText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"

#include <wx/translation.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace {

// Whether the file has any of the keys that every entry needs.
bool HasEntry(ParaFile& file, bool output, int index)
{
    for (const char* field : {"Signal", "Pin", "Name"})
        if (file.FindKey(MakeIoKey(output, field, index)) >= 0) return true;
    return false;
}

// The parts of one entry that a reader needs: each key is read strictly; a value that is
// no number counts as absent and is noted as a problem of the entry.
class EntryReader {
public:
    EntryReader(ParaFile& file, bool output, int index, std::vector<std::string>& problems)
        : file_(file), output_(output), index_(index), problems_(problems)
    {
    }

    bool Int(const char* field, int& value) { return Read(field, value, ParseInt); }
    bool Double(const char* field, double& value) { return Read(field, value, ParseDouble); }
    bool Flag(const char* field, bool& value)
    {
        int number = 0;
        if (!Int(field, number)) return false;
        value = number != 0;
        return true;
    }
    bool Text(const char* field, std::string& value) { return GetParaIoText(file_, output_, field, index_, value); }
    bool Has(const char* field) { return file_.FindKey(MakeIoKey(output_, field, index_)) >= 0; }
    std::string Key(const char* field) const { return MakeIoKey(output_, field, index_); }
    bool Exists() { return HasEntry(file_, output_, index_); }

    // Notes a problem of the entry.
    void Problem(const std::string& text)
    {
        problems_.push_back((output_ ? "output entry " : "input entry ") + std::to_string(index_) + ": " + text);
    }
    // Notes the required fields that are absent; true when all are there.
    bool Require(std::initializer_list<std::pair<const char*, bool>> fields)
    {
        bool complete = true;
        for (const auto& [field, present] : fields) {
            if (present) continue;
            if (!Has(field)) Problem(MakeIoKey(output_, field, index_) + " missing");
            complete = false;
        }
        return complete;
    }

private:
    template <typename T, typename Parse>
    bool Read(const char* field, T& value, Parse parse)
    {
        const std::string key = MakeIoKey(output_, field, index_);
        std::string text;
        if (!file_.GetValue(key, text)) return false;
        if (parse(text, value)) return true;
        Problem(key + "=" + text + " is no number");
        return false;
    }

    ParaFile& file_;
    const bool output_;
    const int index_;
    std::vector<std::string>& problems_;
};

// A count of entries, read strictly; a value that is no number or negative counts as 0.
int ReadCount(ParaFile& file, const char* key, std::vector<std::string>& problems)
{
    std::string text;
    int count = 0;
    if (!file.GetValue(key, text)) return 0;
    if (!ParseInt(text, count) || count < 0) {
        problems.push_back(std::string(key) + "=" + text + " is no count");
        return 0;
    }
    return count;
}

// The entries worth looking for: each needs three lines at least, so a count beyond the
// file's lines is never walked through.
int EntriesInFile(const ParaFile& file, int count)
{
    return std::min(count, static_cast<int>(file.GetLineCount()));
}

IoPin MakePin(int type, int pin, int device, int reg)
{
    switch (type) {
    case IoPin::ModulePin: return IoPin(IoPin::ModulePin, pin);
    case IoPin::LogicNet: return IoPin(IoPin::LogicNet, -pin);
    case IoPin::ModbusRegister: return IoPin(IoPin::ModbusRegister, 0, device, reg, pin);
    default: return IoPin();
    }
}

// A signal's entry for the file.
BackupSignal MakeEntry(const Signal& signal, const IoPin& pin)
{
    BackupSignal entry;
    static_cast<Signal&>(entry) = signal;
    entry.pin = pin;
    return entry;
}

// What an entry of either direction holds beyond its name.
struct EntryFields {
    int signal = 0;
    std::string name;
    int type = IoPin::None;
    IoPin pin;
    bool hasRange = false;
    bool rangeComplete = false;
    int minReg = 0;
    int maxReg = 0;
    double minVal = 0.0;
    double maxVal = 0.0;
};

// An entry as read, for the backup lists. Ranges are kept like every other entry, so
// that a save without hardware loses none.
BackupSignal MakeBackup(const EntryFields& fields)
{
    BackupSignal backup;
    backup.number = fields.signal;
    backup.name = fields.name;
    backup.pin = fields.pin;
    if (fields.hasRange) {
        backup.hasRange = true;
        backup.minReg = fields.minReg;
        backup.maxReg = fields.maxReg;
        backup.minVal = fields.minVal;
        backup.maxVal = fields.maxVal;
    }
    return backup;
}

// Reads the fields every entry has; false (with the problem noted) when the entry cannot
// be used at all.
bool ReadEntryFields(EntryReader& entry, bool output, EntryFields& fields)
{
    if (!entry.Exists()) return false; // counted as missing once for all
    int pinValue = 0;
    const bool hasSignal = entry.Int("Signal", fields.signal);
    const bool hasPin = entry.Int("Pin", pinValue);
    const bool hasName = entry.Text("Name", fields.name);
    int device = 0;
    int reg = 0;
    const bool hasType = entry.Int("SigType", fields.type);
    // A type of another version: what its keys mean is not known here.
    if (hasType && (fields.type < IoPin::None || fields.type > IoPin::ModbusRegister)) {
        entry.Problem(entry.Key("SigType") + "=" + std::to_string(fields.type) +
                      " is no signal type of this version; the entry is kept as it stands");
        return false;
    }
    // A signal without a pin is written without "Pin": it names the signal and assigns no
    // pin, and a save writes it the same way again. Without its number or name it is no
    // fault either, but it says nothing.
    const bool pinless = hasType && fields.type != IoPin::ModulePin && fields.type != IoPin::LogicNet &&
                         fields.type != IoPin::ModbusRegister;
    const bool noPin = pinless && !hasPin && !entry.Has("Pin");
    if (noPin && !(hasSignal && hasName)) return false;
    bool complete = entry.Require({{"Signal", hasSignal}, {"Pin", hasPin || noPin}, {"Name", hasName}});
    if (hasType) {
        if (fields.type == IoPin::ModbusRegister) {
            const bool hasDevice = entry.Int("Device", device);
            const bool hasRegister = entry.Int("Register", reg);
            complete = entry.Require({{"Device", hasDevice}, {"Register", hasRegister}}) && complete;
        }
    } else if (entry.Has("SigType")) {
        complete = false;
    } else {
        fields.type = !output && pinValue < 0 ? IoPin::LogicNet : IoPin::ModulePin;
    }
    if (!complete) return false;
    if (fields.signal < 1 || fields.signal >= NumSignals) {
        entry.Problem("signal " + std::to_string(fields.signal) + " out of range 1.." +
                      std::to_string(NumSignals - 1));
        return false;
    }
    fields.pin = MakePin(fields.type, pinValue, device, reg);
    if (fields.type == IoPin::LogicNet && output) fields.pin = IoPin();
    entry.Flag("HasRange", fields.hasRange);
    fields.hasRange = fields.hasRange && fields.type == IoPin::ModbusRegister;
    if (fields.hasRange) {
        const bool hasMinReg = entry.Int("MinReg", fields.minReg);
        const bool hasMaxReg = entry.Int("MaxReg", fields.maxReg);
        const bool hasMinVal = entry.Double("MinVal", fields.minVal);
        const bool hasMaxVal = entry.Double("MaxVal", fields.maxVal);
        fields.rangeComplete = entry.Require(
            {{"MinReg", hasMinReg}, {"MaxReg", hasMaxReg}, {"MinVal", hasMinVal}, {"MaxVal", hasMaxVal}});
    }
    return true;
}

// Notes the entries below the count that are not in the file at all.
void CountMissing(ParaFile& file, bool output, int count, std::vector<std::string>& problems)
{
    const int inFile = EntriesInFile(file, count);
    int missing = count - inFile;
    for (int i = 0; i < inFile; ++i) missing += HasEntry(file, output, i) ? 0 : 1;
    if (missing > 0)
        problems.push_back(std::string(output ? "NumOutputs" : "NumInputs") + "=" + std::to_string(count) + ": " +
                           std::to_string(missing) + " entries missing");
}

// The direction, field word and index of an entry's key ("inPin_07"); false for any other
// key, and for an index not written the way this program writes it.
bool ParseEntryKey(std::string_view key, bool& output, std::string& field, int& index)
{
    output = key.starts_with("out");
    if (!output && !key.starts_with("in")) return false;
    const size_t underscore = key.rfind('_');
    const size_t prefix = output ? 3 : 2;
    if (underscore == std::string_view::npos || underscore <= prefix || key.size() - underscore > 10) return false;
    const std::string_view digits = key.substr(underscore + 1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    field = std::string(key.substr(prefix, underscore - prefix));
    index = std::stoi(std::string(digits));
    return MakeIoKey(output, field, index) == key;
}

// The keys of the file's entries with their values as the file holds them, in the file's
// order, by direction and index.
using EntryFieldList = std::vector<std::pair<std::string, std::string>>;
std::map<std::pair<bool, int>, EntryFieldList> EntriesAsTheyStand(const ParaFile& file)
{
    std::map<std::pair<bool, int>, EntryFieldList> entries;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        // As the file reads them: a line without "=" is a key with an empty value.
        const std::string_view line = file.GetLine(i);
        const size_t equals = line.find('=');
        bool output = false;
        std::string field;
        int index = -1;
        if (!ParseEntryKey(std::string_view(line).substr(0, equals), output, field, index)) continue;
        // A key that stands twice counts once, as the reader sees it: the first.
        EntryFieldList& fields = entries[{output, index}];
        if (std::none_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == field; }))
            fields.emplace_back(std::move(field),
                                equals == std::string_view::npos ? std::string() : std::string(line.substr(equals + 1)));
    }
    return entries;
}

// Sets the keys of the entries of one direction and notes each key it set.
class EntryWriter {
public:
    EntryWriter(ParaFile& file, bool output) : file_(file), output_(output), tracked_(HoldsEntryKeys(file, output)) {}

    void Int(const char* field, int index, int value) { Set(field, index, std::to_string(value)); }
    void Double(const char* field, int index, double value) { Set(field, index, DoubleToFullString(value)); }
    void String(const char* field, int index, const std::string& value) { Set(field, index, value); }
    // A value written back as the file held it.
    void AsItStood(const std::string& field, int index, const std::string& value) { Set(field, index, value); }
    // Removes every key of the entries below `count` that was not set.
    void RemoveUnset(int count)
    {
        if (!tracked_) return;
        std::unordered_set<std::string> stale;
        for (size_t i = 0; i < file_.GetLineCount(); ++i) {
            const std::string_view line = file_.GetLine(i);
            const std::string key(line.substr(0, line.find('=')));
            bool out = false;
            std::string field;
            int index = -1;
            if (ParseEntryKey(key, out, field, index) && out == output_ && index < count && !written_.contains(key))
                stale.insert(key);
        }
        for (const std::string& key : stale)
            while (file_.FindKey(key) >= 0) file_.RemoveKey(key);
    }

private:
    // Sets the key and notes it as written; the key is made once for both.
    void Set(std::string_view field, int index, std::string_view value)
    {
        std::string key = MakeIoKey(output_, field, index);
        file_.SetValue(key, value);
        if (tracked_) written_.insert(std::move(key));
    }
    // Whether a line of the file could be an entry of this direction ("in..." or
    // "out..."). A file without one (emptied for the save) has nothing left to remove.
    static bool HoldsEntryKeys(const ParaFile& file, bool output)
    {
        const std::string_view prefix = output ? "out" : "in";
        for (size_t i = 0; i < file.GetLineCount(); ++i)
            if (file.GetLine(i).starts_with(prefix)) return true;
        return false;
    }

    ParaFile& file_;
    const bool output_;
    // Whether keys of earlier entries may stand in the file: then what is written is noted.
    const bool tracked_;
    std::unordered_set<std::string> written_;
};

void WriteEntry(EntryWriter& file, bool output, int index, const BackupSignal& entry)
{
    file.Int("Signal", index, entry.number);
    file.String("Name", index, entry.name);
    file.Int("HasRange", index, entry.hasRange ? 1 : 0);
    const IoPin& pin = entry.pin;
    file.Int("SigType", index, pin.GetType());
    switch (pin.GetType()) {
    case IoPin::ModulePin: file.Int("Pin", index, pin.GetPinNumber()); break;
    case IoPin::LogicNet: file.Int("Pin", index, -pin.GetNetNumber()); break;
    case IoPin::ModbusRegister:
        file.Int("Pin", index, pin.GetBit());
        file.Int("Device", index, pin.GetDevice());
        file.Int("Register", index, pin.GetRegister());
        break;
    default: break;
    }
    if (entry.hasRange) {
        file.Int("MinReg", index, entry.minReg);
        file.Int("MaxReg", index, entry.maxReg);
        file.Double("MinVal", index, entry.minVal);
        file.Double("MaxVal", index, entry.maxVal);
    } else if (!output) {
        file.Int("Invert", index, entry.invert ? 1 : 0);
    }
    if (output) file.Int("SafetyLevel", index, entry.safetyLevel);
}

// Writes the entries, then those kept as they stood, and removes what is left of earlier
// entries under their keys; the number of entries written.
int WriteEntries(ParaFile& file, bool output, const std::vector<BackupSignal>& entries,
                 const std::vector<EntryFieldList>& kept)
{
    EntryWriter writer(file, output);
    int index = 0;
    for (const BackupSignal& entry : entries) WriteEntry(writer, output, index++, entry);
    for (const auto& entry : kept) {
        for (const auto& [field, value] : entry) writer.AsItStood(field, index, value);
        ++index;
    }
    writer.RemoveUnset(index);
    return index;
}

void ReportProblems(const ParaFile& file, const std::vector<std::string>& problems)
{
    const std::string fileName = std::filesystem::path(file.GetName()).filename().string();
    for (const std::string& problem : problems) {
        LogMessage(LogIoWarning, "ReadMapping %s: %s", fileName.c_str(), problem.c_str());
        Print(FillText(Translate(wxTRANSLATE("Error in the I/O mapping file %s: %s")), {fileName, problem}));
    }
}

} // namespace

std::vector<std::string> IoMapping::ReadMapping(ParaFile& file)
{
    LogMessage(LogUserMessage, "ReadMapping");
    std::vector<std::string> problems;
    ReadEntries(file, problems);
    // Told once the tables are complete again, outside their lock.
    ReportProblems(file, problems);
    return problems;
}

void IoMapping::ReadEntries(ParaFile& file, std::vector<std::string>& problems)
{
    const std::lock_guard guard(lock_);
    const int inputCount = ReadCount(file, "NumInputs", problems);
    const int outputCount = ReadCount(file, "NumOutputs", problems);
    const int inputEntries = EntriesInFile(file, inputCount);
    const int outputEntries = EntriesInFile(file, outputCount);
    bool keepExisting = false;
    {
        std::string text;
        int value = 0;
        if (file.GetValue("KeepExisting", text)) {
            if (ParseInt(text, value))
                keepExisting = value == 1;
            else
                problems.push_back("KeepExisting=" + text + " is no number");
        }
    }

    if (keepExisting) {
        std::vector<std::string> ignored;
        for (int k = 0; k < outputEntries; ++k) {
            int signal = 0;
            if (EntryReader(file, true, k, ignored).Int("Signal", signal)) ClearOutputPins(signal);
        }
    } else {
        ClearSignals();
        AddDefaultSignals();
    }

    // An entry skipped with a problem is kept aside as it stands, for the next save.
    std::map<std::pair<bool, int>, EntryFieldList> asTheyStand;
    const auto keep = [&](bool output, int index) {
        if (asTheyStand.empty()) asTheyStand = EntriesAsTheyStand(file);
        (output ? keptOutputs_ : keptInputs_).push_back(asTheyStand[{output, index}]);
    };
    CountMissing(file, false, inputCount, problems);
    for (int i = 0; i < inputEntries; ++i) {
        const size_t problemsBefore = problems.size();
        if (!ReadInputEntry(file, i, problems) && problems.size() > problemsBefore) keep(false, i);
    }
    CountMissing(file, true, outputCount, problems);
    for (int k = 0; k < outputEntries; ++k) {
        const size_t problemsBefore = problems.size();
        if (!ReadOutputEntry(file, k, problems) && problems.size() > problemsBefore) keep(true, k);
    }
    mappingRead_ = true;
}

bool IoMapping::ReadInputEntry(ParaFile& file, int i, std::vector<std::string>& problems)
{
    EntryReader entry(file, false, i, problems);
    EntryFields f;
    if (!ReadEntryFields(entry, false, f)) return false;
    UnassignInput(f.signal);
    const IoPin& pin = f.pin;
    if (f.hasRange) {
        if (!f.rangeComplete) return false;
        AssignInputRegister(f.signal, pin, f.minVal, f.maxVal, f.minReg, f.maxReg, f.name);
        LogMessage(LogIoInfo, "AssignInput analogue s=%d d=%d r=%d n=%s", f.signal, pin.GetDevice(),
                   pin.GetRegister(), f.name.c_str());
        backupInputs_.push_back(MakeBackup(f));
        return true;
    }
    bool invert = false;
    if (!entry.Flag("Invert", invert)) return false;
    if (pin.IsLogicNet())
        LogMessage(LogIoInfo, "AssignInput Logic s=%d #N=%d n=%s", f.signal, pin.GetNetNumber(), f.name.c_str());
    else if (pin.IsModbus())
        LogMessage(LogIoInfo, "AssignInput MODBUS s=%d d=%d r=%d n=%s", f.signal, pin.GetDevice(),
                   pin.GetRegister(), f.name.c_str());
    else
        LogMessage(LogIoInfo, "AssignInput s=%d p=%d n=%s", f.signal, pin.GetPinNumber(), f.name.c_str());
    AssignInput(f.signal, pin, invert, f.name);
    BackupSignal backup = MakeBackup(f);
    backup.invert = invert;
    backupInputs_.push_back(backup);
    return true;
}

bool IoMapping::ReadOutputEntry(ParaFile& file, int k, std::vector<std::string>& problems)
{
    EntryReader entry(file, true, k, problems);
    EntryFields f;
    if (!ReadEntryFields(entry, true, f)) return false;
    const IoPin& pin = f.pin;
    UnassignOutputPin(pin);
    if (f.hasRange) {
        if (!f.rangeComplete) return false;
        AssignOutputRegister(f.signal, pin, f.minVal, f.maxVal, f.minReg, f.maxReg, f.name);
        LogMessage(LogIoInfo, "AssignOuput analogue s=%d d=%d r=%d n=%s", f.signal, pin.GetDevice(),
                   pin.GetRegister(), f.name.c_str());
    } else {
        if (pin.IsModbus())
            LogMessage(LogIoInfo, "AssignOuput MODBUS s=%d d=%d r=%d n=%s", f.signal, pin.GetDevice(),
                       pin.GetRegister(), f.name.c_str());
        else
            LogMessage(LogIoInfo, "AssignOutput s=%d p=%d n=%s", f.signal, pin.GetPinNumber(), f.name.c_str());
        AssignOutput(f.signal, pin, f.name);
    }
    // The safety level of an analogue output is kept as well, so that it survives a
    // save.
    int safetyLevel = 0;
    const bool hasSafetyLevel = entry.Int("SafetyLevel", safetyLevel);
    if (OutputSignal* output = GetOutput(f.signal); output && hasSafetyLevel) output->safetyLevel = safetyLevel;
    BackupSignal backup = MakeBackup(f);
    backup.safetyLevel = hasSafetyLevel ? safetyLevel : 0;
    backupOutputs_.push_back(backup);
    return true;
}

namespace {

// The entries as read, where every signal of `changed` has the entries of `live` in
// place of its own: at the place of its first entry as read, or at the end.
std::vector<BackupSignal> WithChanges(const std::vector<BackupSignal>& read, const std::vector<BackupSignal>& live,
                                      const std::set<int>& changed)
{
    if (changed.empty()) return read;
    std::vector<BackupSignal> result;
    std::set<int> placed;
    const auto place = [&](int number) {
        if (!placed.insert(number).second) return;
        for (const BackupSignal& entry : live)
            if (entry.number == number) result.push_back(entry);
    };
    for (const BackupSignal& entry : read) {
        if (changed.contains(entry.number))
            place(entry.number);
        else
            result.push_back(entry);
    }
    for (const int number : changed) place(number);
    return result;
}

} // namespace

bool IoMapping::WriteMapping(ParaFile& file, bool withModules)
{
    LogMessage(LogUserMessage, "WriteMapping");
    std::vector<BackupSignal> inputs;
    std::vector<BackupSignal> outputs;
    std::vector<KeptEntry> keptInputs;
    std::vector<KeptEntry> keptOutputs;
    bool mappingRead = false;
    std::vector<std::string> moduleAddresses;
    {
        const std::lock_guard guard(lock_);
        // The tables as they stand, all of them or only the signals the operator changed.
        const bool allLive = TheGeneralConfig.GetFlag1() && !modules_.empty();
        std::vector<BackupSignal> liveInputs;
        std::vector<BackupSignal> liveOutputs;
        for (InputSignal* signal = nullptr; NextInput(signal);) {
            if (!allLive && !changedInputs_.contains(signal->number)) continue;
            if (!signal->pin.IsAssigned() && !IsUserSignal(signal->number)) continue;
            BackupSignal entry = MakeEntry(*signal, signal->pin);
            entry.invert = signal->invert;
            liveInputs.push_back(entry);
        }
        OutputSignal* signal = nullptr;
        for (IoPin* pin = nullptr; NextOutputPin(signal, pin);) {
            if (!allLive && !changedOutputs_.contains(signal->number)) continue;
            BackupSignal entry = MakeEntry(*signal, *pin);
            entry.safetyLevel = signal->safetyLevel;
            liveOutputs.push_back(entry);
        }
        if (allLive) {
            inputs = std::move(liveInputs);
            outputs = std::move(liveOutputs);
        }
        // Otherwise the entries as read stand for the signals the tables may not hold (a
        // module not connected), and the operator's changes replace those of their signals.
        if (inputs.empty()) inputs = WithChanges(backupInputs_, liveInputs, changedInputs_);
        if (outputs.empty()) outputs = WithChanges(backupOutputs_, liveOutputs, changedOutputs_);
        keptInputs = keptInputs_;
        keptOutputs = keptOutputs_;
        mappingRead = mappingRead_;
        for (const auto& module : modules_) moduleAddresses.push_back(module->GetMac().ToText());
    }

    const int inputCount = WriteEntries(file, false, inputs, keptInputs);
    SetParaInt(file, "NumInputs", inputCount);
    const int outputCount = WriteEntries(file, true, outputs, keptOutputs);
    SetParaInt(file, "NumOutputs", outputCount);
    if (inputCount == 0 || outputCount == 0) {
        // Saving tables that were never read is a fault of the program; a file that held
        // no entries gives back what it held.
        if (mappingRead)
            LogMessage(LogIoWarning, "WriteMapping: %d input and %d output entries, as read", inputCount, outputCount);
        else
            ReportAssertFailure(__FILE__, __LINE__, __func__, "i>0 && o>0", "Trying to save empty IO-mapping");
    }

    if (withModules && !TheGeneralConfig.GetFlag0()) {
        if (&file == &MappingTableFile && !moduleAddresses.empty()) {
            TheGeneralConfig.ControllerAdr = moduleAddresses.front();
            TheGeneralConfig.Save(ParameterTableFile, true);
            WriteOrTell(ParameterTableFile);
        }
        for (size_t i = 0; i < moduleAddresses.size(); ++i)
            SetParaStringAt(file, "moduleAdr", static_cast<int>(i), moduleAddresses[i]);
        SetParaInt(file, "moduleNum", static_cast<int>(moduleAddresses.size()));
    }
    nameCache_.Save(file);
    return file.Write();
}

bool WriteMappingTableFile(IoMapping& mapping)
{
    MappingTableFile.ClearLines();
    const FailedWriteCollector toldByTheCaller;
    return mapping.WriteMapping(MappingTableFile, true);
}

bool ReadSessionMapping(IoMapping& mapping, ParaFile& file)
{
    const bool demoModule = !mapping.GetPrimaryModule();
    if (demoModule) mapping.AddModule(std::make_unique<TarvikModule>());
    mapping.ReadMapping(file);
    return demoModule;
}

bool HasConfiguredModules(ParaFile& file)
{
    int count = 0;
    return GetParaInt(file, "moduleNum", count) && count > 0;
}
