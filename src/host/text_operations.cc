#include "host/text_operations.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "host/run_control.h"

namespace host {
namespace {

struct Range {
  std::size_t offset = 0;
  std::size_t count = 0;
};

// The 0-based bytes that positions start..start+length-1 cover in a text of
// `size` bytes; 64-bit so that no clipping can overflow.
Range clip(std::size_t size, int32_t start, int32_t length) {
  int64_t first = start;
  int64_t wanted = length;
  if (first < 1) {
    wanted -= 1 - first;
    first = 1;
  }
  const auto available = static_cast<int64_t>(size) - (first - 1);
  if (wanted < 1 || available < 1) return {};
  return {static_cast<std::size_t>(first - 1),
          static_cast<std::size_t>(std::min(wanted, available))};
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

int digitValue(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < radix ? value : -1;
}

// `rest` follows the "&". The digits fill a 64-bit pattern that is read as
// two's complement; leading zeros are not significant.
long double radixNumber(std::string_view rest) {
  if (rest.size() < 2) return 0;
  int bitsPerDigit = 0;
  switch (rest[0]) {
    case 'H': case 'h': bitsPerDigit = 4; break;
    case 'O': case 'o': bitsPerDigit = 3; break;
    default: return 0;
  }
  const int radix = 1 << bitsPerDigit;
  const int maxDigits = bitsPerDigit == 4 ? 16 : 22;
  uint64_t bits = 0;
  int significant = 0;
  int leadingDigit = 0;
  for (char c : rest.substr(1)) {
    const int digit = digitValue(c, radix);
    if (digit < 0) break;
    if (significant == 0 && digit == 0) continue;
    if (significant == 0) leadingDigit = digit;
    ++significant;
    // 22 octal digits carry 66 bits; only a leading 0 or 1 fits in 64.
    if (significant > maxDigits || (bitsPerDigit == 3 && significant == 22 && leadingDigit > 1)) {
      raiseError(ErrorCode::kOverflow);
      return 0;
    }
    bits = bits << bitsPerDigit | static_cast<uint64_t>(digit);
  }
  return static_cast<int64_t>(bits);
}

long double decimalNumber(std::string_view text) {
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < text.size() && isBlank(text[i])) ++i;
  };
  const auto at = [&](std::string_view set) {
    skipBlanks();
    return i < text.size() && set.find(text[i]) != std::string_view::npos;
  };

  bool negative = false;
  if (at("+-")) negative = text[i++] == '-';

  // The significant digits without the point: value = digits * 10^scale.
  std::string digits;
  int64_t scale = 0;
  bool seenPoint = false;
  for (;;) {
    if (at("0123456789")) {
      const char c = text[i++];
      if (!digits.empty() || c != '0') digits += c;
      if (seenPoint) --scale;
    } else if (!seenPoint && at(".")) {
      seenPoint = true;
      ++i;
    } else {
      break;
    }
  }

  if (at("EeDd")) {
    ++i;
    bool exponentNegative = false;
    if (at("+-")) exponentNegative = text[i++] == '-';
    // Far beyond any finite long double; saturating keeps the sum in range.
    constexpr int64_t kExponentCap = 1'000'000'000;
    int64_t exponent = 0;
    while (at("0123456789")) exponent = std::min(exponent * 10 + (text[i++] - '0'), kExponentCap);
    scale += exponentNegative ? -exponent : exponent;
  }

  if (digits.empty()) return 0;  // also "-0": the result is never a negative zero
  // No decimal point in the copy, so the locale's radix character never matters.
  const std::string cleaned = digits + "e" + std::to_string(scale);
  const long double magnitude = std::strtold(cleaned.c_str(), nullptr);
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::string substring(std::string_view text, int32_t start, int32_t length) {
  const Range r = clip(text.size(), start, length);
  return std::string(text.substr(r.offset, r.count));
}

void replaceSubstring(std::span<char> target, int32_t start, int32_t length,
                      std::string_view source) {
  const Range r = clip(target.size(), start, length);
  const std::size_t count = std::min(r.count, source.size());
  std::copy_n(source.begin(), count, target.begin() + static_cast<std::ptrdiff_t>(r.offset));
}

std::string trimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  if (last == std::string_view::npos) return {};
  return std::string(text.substr(0, last + 1));
}

std::string trimLeft(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first));
}

int32_t firstCharCode(std::string_view text) {
  if (text.empty()) {
    raiseError(ErrorCode::kIllegalFunctionCall);
    return 0;
  }
  return static_cast<unsigned char>(text.front());
}

std::string concatStrings(std::string_view first, std::string_view second) {
  std::string joined;
  joined.reserve(first.size() + second.size());
  joined.append(first).append(second);
  return joined;
}

int16_t stringsEqual(std::string_view a, std::string_view b) { return a == b ? -1 : 0; }
int16_t stringsDiffer(std::string_view a, std::string_view b) { return a != b ? -1 : 0; }

long double textToNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '&') return radixNumber(text.substr(i + 1));
  return decimalNumber(text.substr(i));
}

bool checkSubscript(int32_t index, int32_t lowerBound, int32_t upperBound) {
  if (index >= lowerBound && index <= upperBound) return true;
  raiseError(ErrorCode::kSubscriptOutOfRange);
  return false;
}

int32_t roundSingleToInt(float value) {
  assert(value >= -2147483648.0f && value < 2147483648.0f);
  // Explicit, so that the result never depends on the floating-point
  // rounding mode in force.
  const double below = std::floor(double{value});
  const double fraction = double{value} - below;
  const bool up = fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0);
  return static_cast<int32_t>(up ? below + 1 : below);
}

}  // namespace host
