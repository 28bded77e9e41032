#pragma once

// The front end of the dry run: an immediate stage that writes each motion call as one
// line, in machine coordinates with four decimals:
//   L <line> <0|1 rapid> <feed> <X> <Y> <Z> <A> <B> <C> <U> <V> <W>
//   A <line> <0|1 clockwise> <normal axis> <feed> <X> .. <W> <centre X> <centre Y> <centre Z>
//   D <line> <seconds>   a dwell (G4)
// The program coordinates the interpreter hands over are converted with the view's
// transformation at the moment of the call, as the machine would convert them. Nothing
// is kept but the position, so a long program (or one that loops) runs in constant
// memory. It counts the program lines the interpreter reports (SetLine), for the limit of
// the dry run. Driven by the interpreter's thread; the stream is written without locking it.

#include "machine/ImmediateFrontEnd.h"

#include <cstdint>

#include <cstdio>

class DryRunFrontEnd : public ImmediateFrontEnd {
public:
    explicit DryRunFrontEnd(std::FILE* out);

    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) override;
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                bool clockwise) override;
    void AddCmd(const CommandWord& word) override;

    void SetLine(std::int32_t line) override;

    // Program lines reported so far.
    long long GetLinesRun() const { return linesRun_; }

    // The most characters AppendNumber writes: the blank, a double's 309 integer digits,
    // its sign, the point and four decimals.
    static constexpr size_t MaxNumber = 320;
    // Appends a blank and a number as the lines write it: what std::to_chars writes with
    // four decimals, "-0.0000" written as "0.0000"; returns the new end.
    static char* AppendNumber(char* at, double value);

private:
    // Writes the line from `line` to `end` with its line feed (one byte beyond `end`).
    void Emit(char* line, char* end);

    std::FILE* out_;
    long long linesRun_ = 0;
};
