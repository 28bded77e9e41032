#pragma once

// A piecewise cubic curve through one-dimensional data. The lead-screw maps fit it through
// measured points and sample it into tables; they use the default ends, which give the
// natural spline (second derivative 0 at both ends).
//
// On interval i (m_x[i] <= x <= m_x[i+1]) the curve is
//   f(x) = m_values[i] + m_linear[i] h + m_quadratic[i] h^2 + m_cubic[i] h^3,  h = x - m_x[i].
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
    std::vector<double> m_x;
    std::vector<double> m_values;
    std::vector<double> m_cubic;
    std::vector<double> m_quadratic;
    std::vector<double> m_linear;
    double m_leftQuadratic = 0.0;
    double m_leftLinear = 0.0;
    int m_leftEnd = SecondDerivative;
    int m_rightEnd = SecondDerivative;
    double m_leftValue = 0.0;
    double m_rightValue = 0.0;
    bool m_linearExtrapolation = false;
};
