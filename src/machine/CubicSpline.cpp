#include "machine/CubicSpline.h"

#include "core/Assert.h"
#include "machine/BandMatrix.h"

#include <algorithm>

void CubicSpline::set_ends(int left, double left_value, int right, double right_value,
                           bool force_linear_extrapolation)
{
    CORVA_VERIFY_MSG(m_x.empty(), "ends are set before fitting");
    m_leftEnd = left;
    m_rightEnd = right;
    m_leftValue = left_value;
    m_rightValue = right_value;
    m_linearExtrapolation = force_linear_extrapolation;
}

void CubicSpline::fit(const std::vector<double>& x, const std::vector<double>& y, bool cubic)
{
    CORVA_VERIFY_MSG(x.size() == y.size(), "x.size()==y.size()");
    CORVA_VERIFY_MSG(x.size() > 1, "x.size()>1");
    m_x = x;
    m_values = y;
    const int n = static_cast<int>(x.size());
    for (int i = 0; i < n - 1; ++i) CORVA_VERIFY_MSG(m_x[i] < m_x[i + 1], "m_x[i]<m_x[i+1]");

    const auto at = [](const std::vector<double>& v, int i) { return v[static_cast<size_t>(i)]; };
    m_cubic.assign(static_cast<size_t>(n), 0.0);
    m_quadratic.assign(static_cast<size_t>(n), 0.0);
    m_linear.assign(static_cast<size_t>(n), 0.0);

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
            r[static_cast<size_t>(i)] = (at(y, i + 1) - at(y, i)) / (at(x, i + 1) - at(x, i)) -
                                        (at(y, i) - at(y, i - 1)) / (at(x, i) - at(x, i - 1));
        }
        if (m_leftEnd == SecondDerivative) {
            a(0, 0) = 2.0;
            a(0, 1) = 0.0;
            r[0] = m_leftValue;
        } else {
            CORVA_VERIFY_MSG(m_leftEnd == FirstDerivative, "left end kind");
            a(0, 0) = 2.0 * (at(x, 1) - at(x, 0));
            a(0, 1) = at(x, 1) - at(x, 0);
            r[0] = 3.0 * ((at(y, 1) - at(y, 0)) / (at(x, 1) - at(x, 0)) - m_leftValue);
        }
        const size_t last = static_cast<size_t>(n - 1);
        if (m_rightEnd == SecondDerivative) {
            a(n - 1, n - 1) = 2.0;
            a(n - 1, n - 2) = 0.0;
            r[last] = m_rightValue;
        } else {
            CORVA_VERIFY_MSG(m_rightEnd == FirstDerivative, "right end kind");
            a(n - 1, n - 1) = 2.0 * (at(x, n - 1) - at(x, n - 2));
            a(n - 1, n - 2) = at(x, n - 1) - at(x, n - 2);
            r[last] = 3.0 * (m_rightValue - (at(y, n - 1) - at(y, n - 2)) / (at(x, n - 1) - at(x, n - 2)));
        }
        m_quadratic = a.solve(r);
        for (int i = 0; i < n - 1; ++i) {
            const double h = at(x, i + 1) - at(x, i);
            const size_t k = static_cast<size_t>(i);
            m_cubic[k] = (m_quadratic[k + 1] - m_quadratic[k]) / 3.0 / h;
            m_linear[k] = (at(y, i + 1) - at(y, i)) / h - (2.0 * m_quadratic[k] + m_quadratic[k + 1]) * h / 3.0;
        }
    } else {
        for (int i = 0; i < n - 1; ++i)
            m_linear[static_cast<size_t>(i)] = (at(y, i + 1) - at(y, i)) / (at(x, i + 1) - at(x, i));
    }

    m_leftQuadratic = m_linearExtrapolation ? 0.0 : m_quadratic[0];
    m_leftLinear = m_linear[0];
    const size_t last = static_cast<size_t>(n - 1);
    const double h = m_x[last] - m_x[last - 1];
    m_cubic[last] = 0.0;
    // The slope at the last node carries the curve on to the right.
    m_linear[last] = 3.0 * m_cubic[last - 1] * h * h + 2.0 * m_quadratic[last - 1] * h + m_linear[last - 1];
    if (m_linearExtrapolation) m_quadratic[last] = 0.0;
}

double CubicSpline::value_at(double x) const
{
    CORVA_VERIFY_MSG(!m_x.empty(), "spline is fitted");
    const size_t n = m_x.size();
    const auto found = std::lower_bound(m_x.begin(), m_x.end(), x);
    const size_t i = found == m_x.begin() ? 0 : static_cast<size_t>(found - m_x.begin()) - 1;
    const double h = x - m_x[i];
    if (x < m_x[0]) return (m_leftQuadratic * h + m_leftLinear) * h + m_values[0];
    if (x > m_x[n - 1]) return (m_quadratic[n - 1] * h + m_linear[n - 1]) * h + m_values[n - 1];
    return ((m_cubic[i] * h + m_quadratic[i]) * h + m_linear[i]) * h + m_values[i];
}
