#pragma once

// A square matrix whose non-zero entries lie within a band around the main diagonal,
// stored by diagonals, with an LU solver that works on the band only (no pivoting). The
// cubic spline solves its tridiagonal system with it; such systems are diagonally
// dominant, so the missing pivoting never meets a zero pivot there.
//
// Broken preconditions (sizes, indices outside the band, zero pivots, a right-hand side of
// the wrong length) are programming errors: they are reported and end the process.

#include <vector>

class BandMatrix {
public:
    BandMatrix() = default;
    // A dim x dim matrix with n_u diagonals above and n_l below the main one, all zero.
    BandMatrix(int dim, int n_u, int n_l);

    // Resizes the bands (dim > 0, n_u >= 0, n_l >= 0); existing entries keep their values.
    void set_size(int dim, int n_u, int n_l);
    int dim() const;
    int num_upper() const { return static_cast<int>(upperBands_.size()) - 1; }
    int num_lower() const { return static_cast<int>(lowerBands_.size()) - 1; }

    // Entry (i, j); requires 0 <= i, j < dim and -num_lower <= j - i <= num_upper.
    double& operator()(int i, int j);
    double operator()(int i, int j) const;
    // The inverse of row i's diagonal value from before the decomposition.
    double& diag_inverse(int i);
    double diag_inverse(int i) const;

    // In place, without pivoting: every row is first divided by its diagonal value (kept
    // as diag_inverse), then eliminated; afterwards the strictly lower band holds L (unit
    // diagonal) and the upper band U.
    void decompose_lu();
    // L y = b and U x = b on a decomposed matrix.
    std::vector<double> solve_lower(const std::vector<double>& b) const;
    std::vector<double> solve_upper(const std::vector<double>& b) const;
    // A x = b; decomposes first unless `is_lu_decomposed`.
    std::vector<double> solve(const std::vector<double>& b, bool is_lu_decomposed = false);

private:
    // upperBands_[k][i] = (i, i + k); lowerBands_[k][i] = (i, i - k) for k >= 1, and
    // lowerBands_[0] the stored inverse diagonal.
    std::vector<std::vector<double>> upperBands_;
    std::vector<std::vector<double>> lowerBands_;
};
