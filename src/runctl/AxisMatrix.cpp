/*
 * Turns the nine matrix field texts into numbers held close to the identity, and an entry back
 * into text. Reading works on a local matrix that is copied out only once every field has passed.
 */
#include "runctl/AxisMatrix.h"

#include "core/NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr MatrixEntryRange DiagonalRange{0.99, 1.01};
constexpr MatrixEntryRange MixingRange{-0.01, 0.01};
constexpr int MatrixDecimals = 9;

std::string_view Trimmed(const std::string& text)
{
    std::string_view view(text);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t')) view.remove_suffix(1);
    return view;
}

} // namespace

// In a row-major 3x3 matrix the diagonal sits at 0, 4 and 8, the multiples of 4.
MatrixEntryRange GetMatrixEntryRange(int ix) { return ix % 4 == 0 ? DiagonalRange : MixingRange; }

bool ReadMatrixEntries(const std::array<std::string, NumMatrixEntries>& texts, Matrix3D& matrix, int& badEntry)
{
    Matrix3D read;
    for (int ix = 0; ix < NumMatrixEntries; ++ix) {
        double value = 0.0;
        const std::string_view text = Trimmed(texts[static_cast<std::size_t>(ix)]);
        // Infinity would clamp to a limit and NaN would pass through the clamp, so both are
        // refused first.
        if (text.empty() || !ParseDouble(text, value) || !std::isfinite(value)) {
            badEntry = ix;
            return false;
        }
        const MatrixEntryRange range = GetMatrixEntryRange(ix);
        read.SetEntry(ix, std::clamp(value, range.minimum, range.maximum));
    }
    matrix = read;
    badEntry = -1;
    return true;
}

std::string FormatMatrixEntry(double value) { return DoubleToString(value, MatrixDecimals, true); }
