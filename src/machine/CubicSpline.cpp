/*
 * Fits a piecewise curve through given nodes and evaluates it. Piece i is ((cubic h + quadratic) h
 * + linear) h + value with h = x - x_[i], and the entries at the last node describe the curve to
 * the right of it. The calls go in order: set_ends if the ends differ from the defaults, then fit,
 * then value_at, which only reads what fit stored.
 */
#include "machine/CubicSpline.h"

#include "core/Assert.h"
#include "machine/BandMatrix.h"

#include <algorithm>

void CubicSpline::set_ends(int left, double left_value, int right, double right_value,
                           bool force_linear_extrapolation)
{
    CORVA_VERIFY_MSG(x_.empty(), "ends are set before fitting");
    leftEnd_ = left;
    rightEnd_ = right;
    leftValue_ = left_value;
    rightValue_ = right_value;
    linearExtrapolation_ = force_linear_extrapolation;
}

void CubicSpline::fit(const std::vector<double>& x, const std::vector<double>& y, bool cubic)
{
    CORVA_VERIFY_MSG(x.size() == y.size(), "x.size()==y.size()");
    CORVA_VERIFY_MSG(x.size() > 1, "x.size()>1");
    x_ = x;
    values_ = y;
    const int n = static_cast<int>(x.size());
    // Strict order keeps the divisions by the node distances below away from zero and gives
    // value_at the sorted list its binary search needs.
    for (int i = 0; i < n - 1; ++i) CORVA_VERIFY_MSG(x_[i] < x_[i + 1], "x_[i]<x_[i+1]");

    const auto at = [](const std::vector<double>& v, int i) { return v[static_cast<size_t>(i)]; };
    cubic_.assign(static_cast<size_t>(n), 0.0);
    quadratic_.assign(static_cast<size_t>(n), 0.0);
    linear_.assign(static_cast<size_t>(n), 0.0);

    if (cubic) {
        // The unknowns are the quadratic coefficients, that is half the second
        // derivatives at the nodes; continuity of the first derivative gives one
        // equation per inner node, the end conditions the first and the last.
        BandMatrix a(n, 1, 1);
        std::vector<double> r(static_cast<size_t>(n), 0.0);
        for (int i = 1; i < n - 1; ++i) {
            a(i, i - 1) = (at(x, i) - at(x, i - 1)) / 3.0;
            a(i, i) = 2.0 * (at(x, i + 1) - at(x, i - 1)) / 3.0;
            a(i, i + 1) = (at(x, i + 1) - at(x, i)) / 3.0;
            // The right side is the change of slope at the node. For x = 0, 1, 2 and y = 0, 1, 0
            // the row is (1/3, 4/3, 1/3) with -1 - 1 = -2; with second derivatives of 0 at both
            // ends the quadratic coefficients become 0, -1.5, 0.
            r[static_cast<size_t>(i)] = (at(y, i + 1) - at(y, i)) / (at(x, i + 1) - at(x, i)) -
                                        (at(y, i) - at(y, i - 1)) / (at(x, i) - at(x, i - 1));
        }
        if (leftEnd_ == SecondDerivative) {
            // The second derivative at a node is twice its quadratic coefficient, hence the 2.
            a(0, 0) = 2.0;
            a(0, 1) = 0.0;
            r[0] = leftValue_;
        } else {
            CORVA_VERIFY_MSG(leftEnd_ == FirstDerivative, "left end kind");
            a(0, 0) = 2.0 * (at(x, 1) - at(x, 0));
            a(0, 1) = at(x, 1) - at(x, 0);
            // Comes from setting the first piece's linear coefficient, as computed further down,
            // equal to the given slope and multiplying by 3.
            r[0] = 3.0 * ((at(y, 1) - at(y, 0)) / (at(x, 1) - at(x, 0)) - leftValue_);
        }
        const size_t last = static_cast<size_t>(n - 1);
        if (rightEnd_ == SecondDerivative) {
            a(n - 1, n - 1) = 2.0;
            a(n - 1, n - 2) = 0.0;
            r[last] = rightValue_;
        } else {
            CORVA_VERIFY_MSG(rightEnd_ == FirstDerivative, "right end kind");
            a(n - 1, n - 1) = 2.0 * (at(x, n - 1) - at(x, n - 2));
            a(n - 1, n - 2) = at(x, n - 1) - at(x, n - 2);
            r[last] = 3.0 * (rightValue_ - (at(y, n - 1) - at(y, n - 2)) / (at(x, n - 1) - at(x, n - 2)));
        }
        quadratic_ = a.solve(r);
        for (int i = 0; i < n - 1; ++i) {
            const double h = at(x, i + 1) - at(x, i);
            const size_t k = static_cast<size_t>(i);
            // In the example the first piece gets cubic -1.5 / 3 = -0.5 and linear 1 + 1.5 / 3 =
            // 1.5, so the curve at 0.5 is 0.6875.
            cubic_[k] = (quadratic_[k + 1] - quadratic_[k]) / 3.0 / h;
            linear_[k] = (at(y, i + 1) - at(y, i)) / h - (2.0 * quadratic_[k] + quadratic_[k + 1]) * h / 3.0;
        }
    } else {
        for (int i = 0; i < n - 1; ++i)
            linear_[static_cast<size_t>(i)] = (at(y, i + 1) - at(y, i)) / (at(x, i + 1) - at(x, i));
    }

    leftQuadratic_ = linearExtrapolation_ ? 0.0 : quadratic_[0];
    leftLinear_ = linear_[0];
    const size_t last = static_cast<size_t>(n - 1);
    const double h = x_[last] - x_[last - 1];
    cubic_[last] = 0.0;
    // The slope at the last node carries the curve on to the right.
    linear_[last] = 3.0 * cubic_[last - 1] * h * h + 2.0 * quadratic_[last - 1] * h + linear_[last - 1];
    // Cleared only now, because the last piece's coefficients were computed from the solved value.
    if (linearExtrapolation_) quadratic_[last] = 0.0;
}

double CubicSpline::value_at(double x) const
{
    CORVA_VERIFY_MSG(!x_.empty(), "spline is fitted");
    const size_t n = x_.size();
    const auto found = std::lower_bound(x_.begin(), x_.end(), x);
    // lower_bound finds the first node not below x, so the piece starts one node earlier. An x on
    // an inner node is evaluated at the end of the piece to its left, which meets the node's
    // value. Beyond the last node the index is n - 1, and h counts from there.
    const size_t i = found == x_.begin() ? 0 : static_cast<size_t>(found - x_.begin()) - 1;
    const double h = x - x_[i];
    // h is negative here; the first node's slope, and its curvature unless linear extrapolation is
    // forced, carry the curve on to the left.
    if (x < x_[0]) return (leftQuadratic_ * h + leftLinear_) * h + values_[0];
    if (x > x_[n - 1]) return (quadratic_[n - 1] * h + linear_[n - 1]) * h + values_[n - 1];
    return ((cubic_[i] * h + quadratic_[i]) * h + linear_[i]) * h + values_[i];
}
