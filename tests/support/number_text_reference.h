// The number text of a binary32 value made the slow, obvious way, for the
// tests and the exhaustive sweep to hold converter::singleToText against.
//
// The seven significant digits come from std::to_chars on the value widened
// to double (the widening is exact, and to_chars with a precision rounds the
// exact value, a tie to even); the notation rules are then applied to those
// digits as strings.
#pragma once

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace testsupport {

inline std::string referenceSingleText(float value) {
  if (std::isnan(value)) return " 0";
  const std::string sign = std::signbit(value) ? "-" : " ";
  if (std::isinf(value)) return sign + "3.402823E+38";
  if (value == 0) return " 0";

  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(double{value}),
                                    std::chars_format::scientific, 6);
  assert(result.ec == std::errc{});
  const std::string scientific(buffer, result.ptr);  // "d.dddddde+XX"
  std::string digits = scientific.substr(0, 1) + scientific.substr(2, 6);
  const int e = std::atoi(scientific.c_str() + 9);
  while (digits.back() == '0') digits.pop_back();
  const int d = static_cast<int>(digits.size());

  if (e <= 6 && e - d >= -8) {
    if (e < 0) return sign + "." + std::string(-e - 1, '0') + digits;
    std::string whole = digits.substr(0, e + 1);
    whole.resize(e + 1, '0');
    const std::string decimals = d > e + 1 ? digits.substr(e + 1) : "";
    return sign + whole + (decimals.empty() ? "" : std::string(".") + decimals);
  }
  const int magnitude = std::abs(e);
  return sign + digits.substr(0, 1) + (d > 1 ? std::string(".") + digits.substr(1) : "") + "E" +
         (e < 0 ? "-" : "+") + static_cast<char>('0' + magnitude / 10) +
         static_cast<char>('0' + magnitude % 10);
}

}  // namespace testsupport
