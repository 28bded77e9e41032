// The character-level readers of the interpreter on typical program text.
//
//   build/release/bench/ScannerBench
//
// BM_ScanWords reads the address words of 100000 lines through the scanner and, in the
// same iterations, through a bare floor (skip blanks, take the letter, std::from_chars);
// scan_over_floor is the ratio of the two times. BM_Formula evaluates one formula with
// variables and functions, BM_ConditionEvaluate one compiled condition of four
// comparisons (no allocation).

#include "core/MachineConfig.h"
#include "interpreter/Condition.h"
#include "interpreter/FileParser.h"
#include "interpreter/Formula.h"
#include "machine/MachineState.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/log.h>

namespace {

constexpr int kLines = 100'000;

std::string MakeProgram()
{
    std::string text;
    char line[128];
    for (int i = 0; i < kLines; ++i) {
        std::snprintf(line, sizeof line, "N%d G1 X%.3f Y%.3f Z-1.5 F1200 (cut)\n", i, i * 0.013, 500.0 - i * 0.007);
        text += line;
    }
    return text;
}

// A data root of its own and no diagnostic lines, for the whole run.
struct Environment {
    Environment()
    {
        // mkdtemp writes the chosen name over the six X's in place, so the string must be
        // writable; afterwards it holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "corvanto-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        setenv("CORVANTO_DATA", pattern.c_str(), 1);
        wxLog::SetLogLevel(wxLOG_Warning);
        TheMachineConfig.PositionTolerance = 1e-4;
    }
    ~Environment()
    {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
};

// Built at the first call and destroyed at exit. Each benchmark calls it before it makes its
// MachineState, so CORVANTO_DATA is already set by then.
Environment& Env()
{
    static Environment env;
    return env;
}

// Supplies the parser with variable values from a machine state that it does not own; the state
// must outlive the reader.
class BenchReader : public FileParser {
public:
    BenchReader(const std::string& text, MachineState* view) : FileParser(text), view_(view) {}
    double ReadVariable() override { return view_->GetVar(ReadVariableRef(*this)); }

private:
    MachineState* view_;
};

double ScanWords(BenchReader& reader)
{
    // Each pass starts from the top again, so one reader serves all iterations.
    reader.Rewind();
    double sum = 0.0;
    do {
        for (reader.SkipBlanks(); !reader.IsEndOfLine(); reader.SkipBlanks()) {
            reader.GetWordLetter();
            sum += reader.ReadValue();
        }
    } while (reader.NextLine());
    return sum;
}

double FloorWords(const std::string& text)
{
    double sum = 0.0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (*p == ' ' || *p == '\n') {
            ++p;
        } else if (*p == '(') {
            while (p < end && *p != ')') ++p;
            ++p;
        } else {
            ++p; // the letter
            double v = 0.0;
            // Reads a sign too and stops at the first character outside the number: for "X13.000
            // Y" v becomes 13 and p rests on the blank. Without a number p stays put, but the
            // letter is already passed, so the loop still advances.
            p = std::from_chars(p, end, v).ptr;
            sum += v;
        }
    }
    return sum;
}

void BM_ScanWords(benchmark::State& state)
{
    Env();
    const std::string text = MakeProgram();
    MachineState view("Bench");
    BenchReader reader(text, &view);
    using Clock = std::chrono::steady_clock;
    Clock::duration scan{}, floor{};
    for (auto _ : state) {
        // Both passes run in every iteration, so a change in machine load touches both sides of
        // the ratio. The benchmark's own time per iteration therefore covers scan and floor
        // together.
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(ScanWords(reader));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(FloorWords(text));
        auto t2 = Clock::now();
        scan += t1 - t0;
        floor += t2 - t1;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["scan_over_floor"] = std::chrono::duration<double>(scan).count() /
                                        std::chrono::duration<double>(floor).count();
}
BENCHMARK(BM_ScanWords)->Unit(benchmark::kMillisecond);

void BM_Formula(benchmark::State& state)
{
    Env();
    MachineState view("Bench");
    view.SetVar(1, 2.5);
    view.SetVar(2, 4.0);
    BenchReader reader("(#1+2.5)*SQRT(16)/3-ABS(-2)^2+#[1+1]*SIN(0.5)&255", &view);
    for (auto _ : state) {
        // Evaluation moves the reader through the text, so it goes back to the line's start each
        // time. #[1+1] is an indirect reference to #2, here 4.0.
        reader.SeekLine(1);
        benchmark::DoNotOptimize(EvalFormula(reader));
    }
}
BENCHMARK(BM_Formula);

void BM_ConditionEvaluate(benchmark::State& state)
{
    Env();
    MachineState view("Bench");
    view.SetVar(1, 2.0);
    view.SetVar(2, 1.0);
    BenchReader reader("#1>=2 & #2<>0 | !(#3<1.5 & #4&4)", &view);
    Condition condition;
    // Compiled once outside the loop, so only Evaluate is timed. With #1 = 2 and #2 = 1 both
    // comparisons left of the | hold.
    ReadCondition(reader, condition);
    for (auto _ : state) benchmark::DoNotOptimize(condition.Evaluate(view));
}
BENCHMARK(BM_ConditionEvaluate);

} // namespace
