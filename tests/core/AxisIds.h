#pragma once

// The axes' ids as the configuration numbers them (X 1 to W 9), for the tests that name
// axes by letter.
inline constexpr int X = 1, Y = 2, Z = 3, A = 4, B = 5, C = 6, U = 7, V = 8, W = 9;
