/*
 * Holds the numbered variables and moves them between the views and the parameter files. Each view
 * has its own array of values from #100 up, while the loaded marks, the changed marks and the
 * names are shared by the whole process. GetVar fetches a value from the variable file on first
 * use, SetVar marks it loaded and changed, and WriteChangedVars later collects the changed marks
 * and saves those values. File access and names go through StoreLock; values and marks are
 * atomics, so SetVar takes no lock.
 */
#include "core/Parameters.h"

#include "core/Assert.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <mutex>

std::atomic<bool> ParameterFilesLoaded{false};

namespace {

constexpr int StoredCount = 1000 - MinGlobal;
constexpr int NamedCount = 900 - MinGlobal;
constexpr int LetterG = 36;
constexpr int RunTimeVar = 929;
// A nonzero value here makes WriteChangedVars copy the run-time counter into #929 before saving.
constexpr int ToolLifeVar = 928;
constexpr int ClockVar = 999;

// One bit per persistent variable, in atomic words so that the hot paths (every word of
// every program line) test and set them without a lock.
class VarBits {
public:
    bool Test(int index) const
    {
        return (words_[Word(index)].load(std::memory_order_acquire) & Mask(index)) != 0;
    }
    void Set(int index) { words_[Word(index)].fetch_or(Mask(index), std::memory_order_release); }
    void ClearAll()
    {
        for (auto& w : words_) w.store(0, std::memory_order_release);
    }
    // Takes all marks out, leaving none set.
    std::bitset<StoredCount> TakeAll()
    {
        // The 900 marks fill 15 words, or 960 bits. Callers only pass indices 0 .. 899, so the
        // spare bits stay zero and set() never gets a position beyond the bitset. Word 1, bit 3
        // becomes position 67, which is #167.
        std::bitset<StoredCount> taken;
        for (size_t w = 0; w < words_.size(); ++w) {
            // Reading and clearing a word is one atomic step, so a mark set by another thread is
            // either taken here or left for the next call, never lost between the two.
            const uint64_t bits = words_[w].exchange(0, std::memory_order_acq_rel);
            for (int b = 0; b < 64; ++b)
                if (bits & (uint64_t{1} << b)) taken.set(w * 64 + static_cast<size_t>(b));
        }
        return taken;
    }
    void SetAll(const std::bitset<StoredCount>& bits)
    {
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits.test(i)) Set(static_cast<int>(i));
    }

private:
    static size_t Word(int index) { return static_cast<size_t>(index) / 64; }
    static uint64_t Mask(int index) { return uint64_t{1} << (index % 64); }
    std::array<std::atomic<uint64_t>, (StoredCount + 63) / 64> words_{};
};

std::atomic<int> ParametersOpenCount{0};
std::atomic<int64_t> VarTimeBase{0};
VarBits VarLoadedBits;
VarBits VarChangedBits;

// Serialises the first-use loads, the file loads and saves and the names: everything that
// touches the variable file or the names.
std::mutex& StoreLock()
{
    // Not recursive: a thread holding it must not call GetVar for a persistent variable,
    // GetVarName, SetVarName or anything else that locks it, or it would block on itself.
    static std::mutex lock;
    return lock;
}

std::array<std::string, NamedCount>& VarNames()
{
    static std::array<std::string, NamedCount> names;
    return names;
}

// Both stay null until SetRunTimeCounter installs them, so each use loads the pointer once and
// tests that copy before calling it.
std::atomic<RunTimeGetter> runTimeGetter{nullptr};
std::atomic<RunTimeBaseSetter> runTimeBaseSetter{nullptr};

int64_t NowMilliseconds()
{
    using namespace std::chrono;
    // This is wall-clock time, so a change of the system time also shifts what #999 reads.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool IsLoggedVar(int number)
{
    return number >= 901 && number <= 950;
}

unsigned ViewId(const void* view)
{
    // May drop the upper half of the address; the result only labels log lines.
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(view));
}

std::string NameKey(int number)
{
    return MakeVarKey(number) + "_name";
}

// Both callers have released StoreLock by now, so it is not held while the operator is told.
void ReportFailedSave()
{
    LogMessage(LogUserDebug, "#PARAMETERS Parameterfile could not be written.");
    TellFailedWrite(Translate("System error!"), VariableTableFile);
}

} // namespace

// ---- LocalVariables -------------------------------------------------------------------

LocalVariables::LocalVariables()
{
    for (auto& v : values_) v.store(0.0, std::memory_order_relaxed);
    values_[LetterG].store(-1.0, std::memory_order_relaxed);
}

LocalVariables::LocalVariables(const LocalVariables& other)
{
    *this = other;
}

LocalVariables& LocalVariables::operator=(const LocalVariables& other)
{
    // Atomics cannot be copied as an array, so each value is copied on its own. If another thread
    // writes to the source meanwhile, the copy can mix old and new values.
    for (int i = 0; i < Count; ++i) Set(i, other.Get(i));
    return *this;
}

void LocalVariables::ReportBadIndex()
{
    ::ReportAssertFailure(__FILE__, __LINE__, __func__, "index >= 0 && index < Count", "local variable out of range");
}

// ---- Parameters -----------------------------------------------------------------------

Parameters::Parameters()
{
    for (auto& v : stored_) v.store(0.0, std::memory_order_relaxed);
    // fetch_add returns the count before the increment, so 0 means no other view was alive.
    if (ParametersOpenCount.fetch_add(1) == 0) SetVarTimer(0);
}

Parameters::Parameters(const Parameters& other) : localVariables()
{
    for (auto& v : stored_) v.store(0.0, std::memory_order_relaxed);
    ParametersOpenCount.fetch_add(1);
    CopyVars(other, 0, MinGlobal);
}

Parameters::~Parameters()
{
    // fetch_sub returns the count before the decrement; subtracting 1 gives the number of views
    // left.
    const int count = ParametersOpenCount.fetch_sub(1) - 1;
    LogMessage(LogUserDebug, "#PARAMETERS OpenCount on Close is %d.", count);
    if (count == 0) {
        LogMessage(LogUserDebug, "#PARAMETERS Last Close, OpenCount is 0");
        std::lock_guard lock(StoreLock());
        CloseParameterFiles();
    }
}

double Parameters::GetVar(int number)
{
    if (number < 0 || number > 999) return 0.0;
    if (number < MinGlobal) return localVariables.Get(number);
    if (number == RunTimeVar) {
        // With no counter installed, control falls through and #929 is handled like its
        // neighbours.
        if (const RunTimeGetter get = runTimeGetter.load()) return get();
    }
    if (number == ClockVar) return GetVarTimer();

    const int index = number - MinGlobal;
    double value;
    if (VarLoadedBits.Test(index)) {
        value = Stored(number);
    } else {
        std::lock_guard lock(StoreLock());
        // Tested again under the lock, because another thread may have finished loading this
        // variable while this one waited; the file is then not read a second time.
        if (VarLoadedBits.Test(index)) {
            value = Stored(number);
        } else {
            std::string text;
            value = VariableTableFile.GetValue(MakeVarKey(number), text) ? StringToDouble(text)
                                                                         : 0.0;
            // The value goes in before the mark. The mark is set with release and tested with
            // acquire, so a thread that sees it also sees this value.
            Store(number, value);
            VarLoadedBits.Set(index);
        }
    }
    if (IsLoggedVar(number))
        LogMessage(LogBufferDebug, "GetVar view=%X #=%d val=%f", ViewId(this), number, value);
    return value;
}

void Parameters::SetVar(int number, double value)
{
    if (number < 0 || number > 999) return;
    if (number < MinGlobal) {
        localVariables.Set(number, value);
        return;
    }
    // The clock is neither stored nor marked changed, so setting #999 gives WriteChangedVars
    // nothing to save.
    if (number == ClockVar) {
        SetVarTimer(value);
        return;
    }
    const int index = number - MinGlobal;
    // Same order as in GetVar: value first, then marks, so whoever finds a mark also finds the new
    // value.
    Store(number, value);
    VarLoadedBits.Set(index);
    VarChangedBits.Set(index);
    if (IsLoggedVar(number))
        LogMessage(LogBufferInfo, "SetVar view=%X #=%d val=%f", ViewId(this), number, value);
}

double Parameters::GetWordVar(char letter, int number)
{
    // For example, P with 3 becomes #59, while # with 50 gives -1 and reads 0.0.
    const int var = WordToVar(letter, number);
    return var < 0 ? 0.0 : GetVar(var);
}

void Parameters::SetWordVar(char letter, int number, double value)
{
    const int var = WordToVar(letter, number);
    if (var >= 0) SetVar(var, value);
}

void Parameters::CopyVars(const Parameters& source, int start, int end)
{
    // A bad range copies nothing at all, not even the stored values. An empty one such as 0, 0 is
    // valid and copies only the stored values.
    const bool valid = start >= 0 && start <= end && end <= MinGlobal;
    if (!valid) {
        ReportAssertFailure("src/parameters", __LINE__, "CopyVars",
                            "start >= 0 && start <= end && end <= MinGlobal", "");
        return;
    }
    for (int i = start; i < end; ++i) localVariables.Set(i, source.localVariables.Get(i));
    for (size_t i = 0; i < stored_.size(); ++i)
        stored_[i].store(source.stored_[i].load(std::memory_order_relaxed),
                         std::memory_order_relaxed);
}

void Parameters::ReadVars(ParaFile& file)
{
    // The run-time counter learns its base after the lock is released: it reads variables.
    bool runTimeRead = false;
    double runTime = 0.0;
    std::unique_lock lock(StoreLock());
    // Values read below are marked loaded but not changed, so WriteChangedVars has no reason to
    // write them back.
    VarChangedBits.ClearAll();
    VarLoadedBits.ClearAll();
    const bool isVariableFile = &file == &VariableTableFile;
    const bool keepMachineState = !isVariableFile && ParameterFilesLoaded.load();
    std::string text;
    for (int number = MinGlobal; number <= 999; ++number) {
        if (keepMachineState && number >= 900 && number <= 950) continue;
        if (file.GetValue(MakeVarKey(number), text)) {
            const double value = StringToDouble(text);
            Store(number, value);
            VarLoadedBits.Set(number - MinGlobal);
            if (number == RunTimeVar) {
                runTimeRead = true;
                runTime = value;
            }
        } else {
            // Left without a loaded mark, so the next GetVar looks the number up in the variable
            // file.
            Store(number, 0.0);
        }
    }
    auto& names = VarNames();
    for (int number = MinGlobal; number < 900; ++number) {
        std::string& name = names[static_cast<size_t>(number - MinGlobal)];
        // A name missing from the file is cleared, so that none survives from the table loaded
        // before.
        if (!file.GetValue(NameKey(number), name)) name.clear();
    }
    lock.unlock();
    if (runTimeRead) {
        if (const RunTimeBaseSetter setBase = runTimeBaseSetter.load()) setBase(runTime);
    }
}

bool Parameters::WriteAllVars(ParaFile& file)
{
    bool saved;
    {
        std::lock_guard lock(StoreLock());
        for (int number = MinGlobal; number <= 999; ++number) {
            const int index = number - MinGlobal;
            // A variable that was never loaded is skipped; writing it would replace the file's
            // value with one this view never read.
            if (VarLoadedBits.Test(index))
                file.SetValue(MakeVarKey(number), DoubleToFullString(Stored(number)));
        }
        const auto& names = VarNames();
        for (int number = MinGlobal; number < 900; ++number) {
            const std::string& name = names[static_cast<size_t>(number - MinGlobal)];
            const std::string key = NameKey(number);
            // An empty name is written only over an existing entry, which clears it. Otherwise up
            // to 800 blank name lines would be added.
            if (!name.empty() || file.FindKey(key) >= 0) file.SetValue(key, name);
        }
        saved = VariableTableFile.Write();
    }
    if (!saved) ReportFailedSave();
    ParaFile::SyncFile();
    return saved;
}

bool Parameters::WriteChangedVars()
{
    // This step comes before the lock because GetVar may take StoreLock itself.
    if (GetVar(ToolLifeVar) != 0.0) {
        if (const RunTimeGetter get = runTimeGetter.load()) {
            const double counter = get();
            // Read directly from the array: GetVar would return the live counter again, and the
            // comparison could not show whether the stored value is behind.
            const double stored = Stored(RunTimeVar);
            if (counter != stored || std::isnan(counter) || std::isnan(stored))
                SetVar(RunTimeVar, counter);
        }
    }
    bool saved;
    {
        std::lock_guard lock(StoreLock());
        // Marks are taken before the values are read. A SetVar that arrives later marks its
        // variable again, so the next save picks it up.
        const std::bitset<StoredCount> changed = VarChangedBits.TakeAll();
        if (changed.none()) return true;
        for (int index = 0; index < StoredCount; ++index) {
            const int number = index + MinGlobal;
            if (changed.test(static_cast<size_t>(index)))
                VariableTableFile.SetValue(MakeVarKey(number), DoubleToFullString(Stored(number)));
        }
        saved = VariableTableFile.Write();
        // The values are in the file's lines but not on the disk: keep them marked, so
        // that the next save writes them again.
        if (!saved) VarChangedBits.SetAll(changed);
    }
    if (!saved) ReportFailedSave();
    return saved;
}

double Parameters::Stored(int number) const
{
    // The index is not checked: callers must pass 100 .. 999, which map to 0 .. 899. Relaxed
    // access keeps each value whole; ordering between threads comes from the marks.
    return stored_[static_cast<size_t>(number - MinGlobal)].load(std::memory_order_relaxed);
}

void Parameters::Store(int number, double value)
{
    stored_[static_cast<size_t>(number - MinGlobal)].store(value, std::memory_order_relaxed);
}

// ---- Free functions -------------------------------------------------------------------

int GetParametersOpenCount()
{
    return ParametersOpenCount.load();
}

void ResetVariableMarks()
{
    std::lock_guard lock(StoreLock());
    // With the loaded mark gone, the next GetVar replaces a view's old value with the one in the
    // variable file.
    VarLoadedBits.ClearAll();
    VarChangedBits.ClearAll();
    for (std::string& name : VarNames()) name.clear();
}

int WordToVar(char letter, int number)
{
    if (letter == 'P' && number >= 0 && number <= 9) return 56 + number;
    // #30 .. #99 give -1, so the letters and P values cannot be reached through a # word.
    if (letter == '#' && ((number >= 0 && number <= 29) || (number >= MinGlobal && number <= 999)))
        return number;
    return -1;
}

std::string GetVarName(int number)
{
    if (number < MinGlobal || number >= 900) return {};
    std::lock_guard lock(StoreLock());
    // Returns a copy made under the lock, since another thread may replace the name right
    // afterwards.
    return VarNames()[static_cast<size_t>(number - MinGlobal)];
}

void SetVarName(int number, const std::string& name)
{
    if (number < MinGlobal || number >= 900) return;
    std::lock_guard lock(StoreLock());
    VarNames()[static_cast<size_t>(number - MinGlobal)] = name;
}

double GetVarTimer()
{
    return static_cast<double>(NowMilliseconds() - VarTimeBase.load());
}

void SetVarTimer(double value)
{
    // A clock value that is no number or beyond any date counts as 0 / the largest offset
    // rather than overflowing the conversion.
    constexpr double limit = 9.0e15;
    // The limit fits in int64_t and is still exact as a double. NaN is handled first because clamp
    // would let it through.
    const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, -limit, limit);
    // With the time at 10000, setting 2500.7 truncates to 2500 and puts the origin at 7500; the
    // clock reads 2500 now and 2600 after 100 ms.
    VarTimeBase.store(NowMilliseconds() - static_cast<int64_t>(std::trunc(clamped)));
}

void SetRunTimeCounter(RunTimeGetter get, RunTimeBaseSetter setBase)
{
    runTimeGetter.store(get);
    runTimeBaseSetter.store(setBase);
}
