// The number text forms of the output file.
//
// Both routines write into the caller's buffer of kNumberTextCapacity
// characters and return the length; they never allocate and keep no state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace converter {

inline constexpr std::size_t kNumberTextCapacity = 16;

// A single-precision value with at most seven significant digits: a space or
// "-" first, no "0" before the point of a magnitude below 1, no trailing
// zeros, E notation outside the plain range. The digits are the exact value
// rounded to nearest, a tie to even (1.0078125 gives " 1.007812"). Every
// result fits in 13 characters. No VRML reader takes "inf" or "nan", so an
// infinity is written as the largest finite value (" 3.402823E+38",
// "-3.402823E+38") and every NaN as " 0".
std::size_t singleToText(float value, char* out);

// A signed integer: a space or "-" first, then the digits.
std::size_t integerToText(int32_t value, char* out);

}  // namespace converter
