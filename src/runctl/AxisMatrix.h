#pragma once

// The entries of the axis compensation matrix as the operator edits them: only matrices
// near the identity are allowed, a diagonal entry scaling an axis by at most 1 % and an
// off-diagonal entry mixing at most 0.01 of one axis into another. The matrix dialog
// (GUI thread) checks every field through these before anything is stored. No state.

#include "core/Coordinates.h"

#include <array>
#include <string>

inline constexpr int NumMatrixEntries = 9;

struct MatrixEntryRange {
    double minimum;
    double maximum;
};

// The range of entry ix (row-major, 0..8).
MatrixEntryRange GetMatrixEntryRange(int ix);

// Reads the nine field texts into a matrix: each must be a finite number (blanks around
// it allowed); it is clamped into its entry's range. False, with the index of the first
// field that is no number in `badEntry`, when one is not; `matrix` is then unchanged.
bool ReadMatrixEntries(const std::array<std::string, NumMatrixEntries>& texts, Matrix3D& matrix, int& badEntry);

// The field text of an entry: up to 9 decimals, trailing zeros cut, one decimal kept.
std::string FormatMatrixEntry(double value);
