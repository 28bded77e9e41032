#pragma once

// A piecewise cubic curve through one-dimensional data. The lead-screw maps fit it through
// measured points and sample it into tables; they use the default ends, which give the
// natural spline (second derivative 0 at both ends).
//
// On interval i (x_[i] <= x <= x_[i+1]) the curve is
//   f(x) = values_[i] + linear_[i] h + quadratic_[i] h^2 + cubic_[i] h^3,  h = x - x_[i].
// Outside the nodes it continues with the end slope and, unless linear extrapolation is
// switched on, the end's quadratic term.
//
// Broken preconditions (fewer than two nodes, nodes not strictly rising, unequal lengths,
// an unknown end kind, ends changed after fitting) are programming errors: they are
// reported and end the process. Callers validate user data before fitting.

#include <vector>

class CubicSpline {
public:
    enum EndKind : int {
        FirstDerivative = 1,
        SecondDerivative = 2,
    };

    // No nodes, natural ends, no linear extrapolation.
    CubicSpline() = default;

    // The end conditions: the kind and the given derivative at the first and last node.
    // Only before fit.
    void set_ends(int left, double left_value, int right, double right_value,
                  bool force_linear_extrapolation = false);
    // Computes the coefficients through (x[i], y[i]); piecewise linear when `cubic` is
    // false. Requires equal lengths, at least two nodes, strictly rising x.
    void fit(const std::vector<double>& x, const std::vector<double>& y, bool cubic = true);
    // The curve's value at x; at a node exactly the node's value.
    double value_at(double x) const;

private:
    std::vector<double> x_;
    std::vector<double> values_;
    std::vector<double> cubic_;
    std::vector<double> quadratic_;
    std::vector<double> linear_;
    double leftQuadratic_ = 0.0;
    double leftLinear_ = 0.0;
    int leftEnd_ = SecondDerivative;
    int rightEnd_ = SecondDerivative;
    double leftValue_ = 0.0;
    double rightValue_ = 0.0;
    bool linearExtrapolation_ = false;
};
