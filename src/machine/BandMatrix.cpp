/*
 * Solves A x = b on band storage that is reused in place. A caller fills the entries through
 * operator(), decompose_lu overwrites them with the factors and saves the row scales in
 * diag_inverse, and solve_lower and solve_upper then read both. The original entries are gone
 * after the first solve.
 */
#include "machine/BandMatrix.h"

#include "core/Assert.h"

#include <algorithm>

BandMatrix::BandMatrix(int dim, int n_u, int n_l)
{
    set_size(dim, n_u, n_l);
}

void BandMatrix::set_size(int dim, int n_u, int n_l)
{
    CORVA_VERIFY_MSG(dim > 0, "matrix size");
    CORVA_VERIFY_MSG(n_u >= 0, "upper band width");
    CORVA_VERIFY_MSG(n_l >= 0, "lower band width");
    upperBands_.resize(static_cast<size_t>(n_u) + 1);
    lowerBands_.resize(static_cast<size_t>(n_l) + 1);
    for (auto& band : upperBands_) band.resize(static_cast<size_t>(dim), 0.0);
    for (auto& band : lowerBands_) band.resize(static_cast<size_t>(dim), 0.0);
}

int BandMatrix::dim() const
{
    return upperBands_.empty() ? 0 : static_cast<int>(upperBands_[0].size());
}

double& BandMatrix::operator()(int i, int j)
{
    // Both band sets are indexed by row: in a 4 x 4 tridiagonal matrix (2, 1) gives k = -1 and
    // lands in lowerBands_[1][2]. The main diagonal, k = 0, goes to upperBands_, so the inverse
    // diagonal in lowerBands_[0] is never reached from here.
    const int k = j - i;
    CORVA_VERIFY_MSG(i >= 0 && i < dim() && j >= 0 && j < dim(), "index outside the matrix");
    CORVA_VERIFY_MSG(-num_lower() <= k && k <= num_upper(), "index outside the band");
    return k >= 0 ? upperBands_[static_cast<size_t>(k)][static_cast<size_t>(i)]
                  : lowerBands_[static_cast<size_t>(-k)][static_cast<size_t>(i)];
}

double BandMatrix::operator()(int i, int j) const
{
    return const_cast<BandMatrix&>(*this)(i, j);
}

double& BandMatrix::diag_inverse(int i)
{
    CORVA_VERIFY_MSG(i >= 0 && i < dim(), "row outside the matrix");
    return lowerBands_[0][static_cast<size_t>(i)];
}

double BandMatrix::diag_inverse(int i) const
{
    return const_cast<BandMatrix&>(*this).diag_inverse(i);
}

// For the rows (2, 1) and (1, 3) the scales are 1/2 and 1/3 and the scaled rows (1, 1/2) and (1/3,
// 1). Eliminating with f = -1/3 keeps 1/3 as the L entry and leaves 1 - 1/6 = 5/6 as the second
// pivot.
void BandMatrix::decompose_lu()
{
    const int n = dim();
    const int nu = num_upper();
    const int nl = num_lower();
    // Normalising the rows first keeps the diagonal at 1, so that the elimination below
    // and the back substitution divide by 1; the original scale survives in diag_inverse.
    for (int i = 0; i < n; ++i) {
        CORVA_VERIFY_MSG(this->operator()(i, i) != 0.0, "zero pivot");
        // Must be saved before the loop below, which scales the diagonal entry as well.
        diag_inverse(i) = 1.0 / this->operator()(i, i);
        const int jMin = std::max(0, i - nl);
        const int jMax = std::min(n - 1, i + nu);
        for (int j = jMin; j <= jMax; ++j) this->operator()(i, j) *= diag_inverse(i);
        this->operator()(i, i) = 1.0;
    }
    for (int k = 0; k < n; ++k) {
        const int iMax = std::min(n - 1, k + nl);
        for (int i = k + 1; i <= iMax; ++i) {
            CORVA_VERIFY_MSG(this->operator()(k, k) != 0.0, "zero pivot");
            const double f = -this->operator()(i, k) / this->operator()(k, k);
            this->operator()(i, k) = -f;
            const int jMax = std::min(n - 1, k + nu);
            // Row k ends at column k + nu and i is greater than k, so each updated entry stays
            // inside the band and no fill-in needs storage.
            for (int j = k + 1; j <= jMax; ++j) this->operator()(i, j) += f * this->operator()(k, j);
        }
    }
}

std::vector<double> BandMatrix::solve_lower(const std::vector<double>& b) const
{
    const int n = dim();
    CORVA_VERIFY_MSG(n == static_cast<int>(b.size()), "this->dim()==(int)b.size()");
    std::vector<double> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = std::max(0, i - num_lower()); j < i; ++j) sum += (*this)(i, j) * y[static_cast<size_t>(j)];
        // The rows were scaled before elimination, so b needs the same scale. With the example of
        // decompose_lu and b = (4, 7), y is 2 and then 7/3 - 2/3 = 5/3.
        y[static_cast<size_t>(i)] = b[static_cast<size_t>(i)] * diag_inverse(i) - sum;
    }
    return y;
}

std::vector<double> BandMatrix::solve_upper(const std::vector<double>& b) const
{
    const int n = dim();
    CORVA_VERIFY_MSG(n == static_cast<int>(b.size()), "this->dim()==(int)b.size()");
    std::vector<double> x(static_cast<size_t>(n));
    // Runs from the last row up because each row needs the x values to its right. The example
    // gives x1 = (5/3) / (5/6) = 2 and x0 = 2 - 1/2 * 2 = 1.
    for (int i = n - 1; i >= 0; --i) {
        double sum = 0.0;
        const int jMax = std::min(n - 1, i + num_upper());
        for (int j = i + 1; j <= jMax; ++j) sum += (*this)(i, j) * x[static_cast<size_t>(j)];
        CORVA_VERIFY_MSG((*this)(i, i) != 0.0, "zero pivot");
        x[static_cast<size_t>(i)] = (b[static_cast<size_t>(i)] - sum) / (*this)(i, i);
    }
    return x;
}

std::vector<double> BandMatrix::solve(const std::vector<double>& b, bool is_lu_decomposed)
{
    CORVA_VERIFY_MSG(dim() == static_cast<int>(b.size()), "this->dim()==(int)b.size()");
    // A further right-hand side for the same matrix must pass true, otherwise the factors would be
    // decomposed as if they were entries.
    if (!is_lu_decomposed) decompose_lu();
    return solve_upper(solve_lower(b));
}
