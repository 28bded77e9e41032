#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

class ParaFile;

// The numbered variables #0 .. #999 of the programs (doubles).
//   #0 .. #99     local to each view (LocalVariables): #30 .. #55 are the address letters
//                 A .. Z, #56 .. #65 the parameters P0 .. P9, #66 the letter z;
//   #100 .. #998  persistent: every view holds its own values, "VariableTable.txt" keeps
//                 them between runs together with a name for each of #100 .. #899;
//   #929          reads the run-time counter; #999 reads a millisecond clock.
//
// Which persistent variables are present in the views (loaded) and which were set since
// the last save (changed) is shared by all views. Those marks and the names are safe to
// use from several threads; the values of one view are atomic words, so a display may read
// a view while its worker thread sets variables.

// The first number past the local variables.
constexpr int MinGlobal = 100;
// The last numbered variable.
constexpr int MaxVariable = 999;

class LocalVariables {
public:
    static constexpr int Count = MinGlobal;

    // All 0, except #36 (the letter G), which starts at -1: no G word seen yet.
    LocalVariables();
    LocalVariables(const LocalVariables& other);
    LocalVariables& operator=(const LocalVariables& other);

    // An index outside 0 .. Count - 1 is a programming error: reported, reads 0.0, not
    // stored.
    void Set(int index, double value)
    {
        if (index >= 0 && index < Count)
            values_[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
        else
            ReportBadIndex();
    }
    double Get(int index) const
    {
        if (index >= 0 && index < Count) return values_[static_cast<size_t>(index)].load(std::memory_order_relaxed);
        ReportBadIndex();
        return 0.0;
    }

private:
    static void ReportBadIndex();

    std::array<std::atomic<double>, Count> values_;
};

inline int LetterToIndex(char letter) { return letter - 'A'; }
// 66 for the lower-case z, else LetterToIndex + 30: A .. Z give 30 .. 55.
inline int LetterToVar(char letter) { return letter == 'z' ? 66 : LetterToIndex(letter) + 30; }

class Parameters {
public:
    // The first view restarts the #999 clock at 0.
    Parameters();
    // Copies the local variables and all stored values; the clock runs on.
    Parameters(const Parameters& other);
    Parameters& operator=(const Parameters&) = delete;
    // The last view to go closes every global parameter file, saving what is modified.
    virtual ~Parameters();

    // Numbers outside 0 .. 999 read 0.0. A persistent variable that is not loaded yet is
    // read from the variable file on first use (absent: 0.0).
    double GetVar(int number);
    // Numbers outside 0 .. 999 are dropped. Setting #100 .. #998 marks it loaded and
    // changed; setting #999 sets the clock.
    void SetVar(int number, double value);

    // The letters are local variables: read and set here without the way through GetVar.
    double GetLetterVar(char letter)
    {
        const int number = LetterToVar(letter);
        return number >= 0 && number < MinGlobal ? localVariables.Get(number) : GetVar(number);
    }
    void SetLetterVar(char letter, double value)
    {
        const int number = LetterToVar(letter);
        if (number >= 0 && number < MinGlobal)
            localVariables.Set(number, value);
        else
            SetVar(number, value);
    }
    // An invalid letter and number pair reads 0.0 and is not stored.
    double GetWordVar(char letter, int number);
    void SetWordVar(char letter, int number, double value);

    // Copies the local variables start .. end - 1 and all stored values from the source;
    // 0 <= start <= end <= MinGlobal.
    void CopyVars(const Parameters& source, int start, int end);

    // Loads #100 .. #999 and the names from a file (the variable file, or a package
    // section). Once the start-up has loaded the parameter files, #900 .. #950 of any other
    // file are left alone: an import keeps this installation's machine state.
    void ReadVars(ParaFile& file);
    // Writes every loaded variable and the names into the file, then saves the variable
    // file. True when that save succeeded; on failure the operator is told.
    bool WriteAllVars(ParaFile& file);
    // Writes the changed variables into the variable file and saves it. True when nothing
    // was changed or the save succeeded; a failed save keeps the variables marked changed
    // (so the next save writes them again) and the operator is told.
    bool WriteChangedVars();

    LocalVariables localVariables;

private:
    // The view's value of a persistent variable (MinGlobal .. 999).
    double Stored(int number) const;
    void Store(int number, double value);

    std::array<std::atomic<double>, 1000 - MinGlobal> stored_;
};

// Set once by the start-up after it has parsed the parameter files into the model.
extern std::atomic<bool> ParameterFilesLoaded;

// The number of live views.
int GetParametersOpenCount();

// Forgets what the views share of a variable file: no persistent variable counts as loaded
// or changed any more, and none has a name. For a new set of parameter files in the same
// process (each test opens its own); the values the live views hold stay as they are.
void ResetVariableMarks();

// P with 0 .. 9 gives 56 .. 65; # with 0 .. 29 or 100 .. 999 gives the number; else -1.
int WordToVar(char letter, int number);

// The names of #100 .. #899; empty for any other number, which SetVarName ignores.
std::string GetVarName(int number);
void SetVarName(int number, const std::string& name);

// Milliseconds since the clock's origin (#999).
double GetVarTimer();
// Moves the origin so that the clock reads `value` (whole milliseconds) now.
void SetVarTimer(double value);

// The run-time counter behind #929 belongs to the machine state, which installs it here.
// Without one, #929 is an ordinary stored variable.
using RunTimeGetter = double (*)();
using RunTimeBaseSetter = void (*)(double minutes);
void SetRunTimeCounter(RunTimeGetter get, RunTimeBaseSetter setBase);
