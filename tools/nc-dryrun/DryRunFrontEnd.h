#pragma once

// The front end of the dry run: a recording stage that writes each motion call as one
// line, in machine coordinates with four decimals:
//   L <line> <0|1 rapid> <feed> <X> <Y> <Z> <A> <B> <C> <U> <V> <W>
//   A <line> <0|1 clockwise> <normal axis> <feed> <X> .. <W> <centre X> <centre Y> <centre Z>
// The program coordinates the interpreter hands over are converted with the view's
// transformation at the moment of the call, as the machine would convert them.

#include "machine/RecordingFrontEnd.h"

#include <cstdio>
#include <string>

class DryRunFrontEnd : public RecordingFrontEnd {
public:
    explicit DryRunFrontEnd(std::FILE* out);

    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) override;
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                bool clockwise) override;

    // A number as the lines write it: four decimals, "-0.0000" written as "0.0000".
    static std::string Number(double value);

private:
    AxisVector ToMachine(const AxisVector& program) const;
    void Emit(std::string& line);

    std::FILE* out_;
};
