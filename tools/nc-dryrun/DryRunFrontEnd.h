#pragma once

// The front end of the dry run: a recording stage that writes each motion call as one
// line, in machine coordinates with four decimals:
//   L <line> <0|1 rapid> <feed> <X> <Y> <Z> <A> <B> <C> <U> <V> <W>
//   A <line> <0|1 clockwise> <normal axis> <feed> <X> .. <W> <centre X> <centre Y> <centre Z>
// The program coordinates the interpreter hands over are converted with the view's
// transformation at the moment of the call, as the machine would convert them. Nothing
// else is kept of the calls. It counts the program lines the interpreter reports
// (SetLine), for the limit of the dry run. Driven by the interpreter's thread.

#include "machine/RecordingFrontEnd.h"

#include <cstdint>
#include <cstdio>
#include <string>

class DryRunFrontEnd : public RecordingFrontEnd {
public:
    explicit DryRunFrontEnd(std::FILE* out);

    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) override;
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                bool clockwise) override;

    void SetLine(std::int32_t line) override;

    // Program lines reported so far.
    long long GetLinesRun() const { return linesRun_; }

    // A number as the lines write it: four decimals, "-0.0000" written as "0.0000".
    static std::string Number(double value);

private:
    AxisVector ToMachine(const AxisVector& program) const;
    void Emit(std::string& line);

    std::FILE* out_;
    long long linesRun_ = 0;
};
