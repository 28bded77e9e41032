#pragma once

#include "core/AxisAssignment.h"
#include "core/Error_t.h"
#include "core/Parameters.h"
#include "interpreter/FileParser.h"
#include "interpreter/Formula.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// A reader on a direct text whose variables are a local store: the part of the
// interpreter that the formula and condition readers need.
class TestReader : public FileParser {
public:
    explicit TestReader(const std::string& text, Parameters* vars = nullptr) : FileParser(text), vars_(vars) {}

    double ReadVariable() override
    {
        if (!vars_) ThrowError(ParseError::NumberExpected);
        return vars_->GetVar(ReadVariableRef(*this));
    }

private:
    Parameters* vars_;
};

// The code of the Error_t the call throws; 0 when it throws none.
inline int32_t ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error_t& e) {
        return e.GetCode();
    }
    return 0;
}

// Nine axes X..W on the global axis assignment while it lives; then no axes again.
class AllAxes {
public:
    AllAxes() { TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 4, 5, 6, 7, 8, 9}, AxisLayoutSettings{}); }
    ~AllAxes() { TheAxisAssignment = AxisAssignment(); }
    AllAxes(const AllAxes&) = delete;
    AllAxes& operator=(const AllAxes&) = delete;
};
