#include "converter/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

namespace converter {
namespace {

// "00" "01" ... "99": two digits per table look-up.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

void writePair(char* out, uint32_t value) { std::memcpy(out, &kDigitPairs[2 * value], 2); }

using uint128 = unsigned __int128;

constexpr int bitLength(uint128 x) {
  int length = 0;
  for (; x != 0; x >>= 1) ++length;
  return length;
}

constexpr uint128 powerOfFive(int exponent) {
  uint128 power = 1;
  for (int i = 0; i < exponent; ++i) power *= 5;
  return power;
}

// 10^-k as scale * 2^exponent, scale in [2^63, 2^64) and truncated: the
// true value is (scale + delta) * 2^exponent with 0 <= delta < 1, and delta
// is 0 exactly when `exact`.
struct PowerOfTen {
  uint64_t scale;
  int exponent;
  bool exact;
};

// k = e0 - 6 for the leading-digit exponents e0 of binary32, -45 to 38.
constexpr int kMinK = -51;
constexpr int kMaxK = 32;

constexpr PowerOfTen makePowerOfTen(int k) {
  if (k <= 0) {
    // 10^a = 5^a * 2^a, and 5^51 still fits 128 bits.
    const int a = -k;
    const uint128 five = powerOfFive(a);
    const int length = bitLength(five);
    if (length <= 64) {
      return {static_cast<uint64_t>(five << (64 - length)), a - (64 - length), true};
    }
    const int drop = length - 64;
    return {static_cast<uint64_t>(five >> drop), a + drop, false};
  }
  // 10^-k = 2^-k / 5^k: the quotient floor(2^(63+L) / 5^k), where 5^k has
  // L bits, lies in [2^63, 2^64); it is never exact since 5^k is odd.
  const uint128 divisor = powerOfFive(k);
  const int top = 63 + bitLength(divisor);
  uint128 remainder = 0;
  uint64_t quotient = 0;
  for (int bit = top; bit >= 0; --bit) {
    remainder = (remainder << 1) | (bit == top ? 1 : 0);
    quotient <<= 1;
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1;
    }
  }
  return {quotient, -k - top, false};
}

constexpr std::array<PowerOfTen, kMaxK - kMinK + 1> kPowersOfTen = [] {
  std::array<PowerOfTen, kMaxK - kMinK + 1> table{};
  for (int k = kMinK; k <= kMaxK; ++k) table[k - kMinK] = makePowerOfTen(k);
  return table;
}();

constexpr uint128 ceilDivide(uint128 dividend, uint128 divisor) {
  return dividend / divisor + (dividend % divisor != 0 ? 1 : 0);
}

// The bits of the smallest binary32 value at or above 10^x. Positive values
// order as their bits do, so a magnitude reaches 10^x exactly when its bits
// reach these. A mantissa that rounds up to 2^24 carries into the exponent
// by the addition.
constexpr uint32_t singleAtLeastPowerOfTen(int x) {
  if (x > 38) return 0x7f800000;  // above every finite value
  if (x >= 0) {
    uint128 power = 1;
    for (int i = 0; i < x; ++i) power *= 10;
    const int length = bitLength(power);  // 10^x lies in [2^(length-1), 2^length)
    const uint128 mantissa = length <= 24 ? power << (24 - length)
                                          : ceilDivide(power, uint128{1} << (length - 24));
    return static_cast<uint32_t>((length - 1 + 127) << 23) + static_cast<uint32_t>(mantissa) - 0x800000;
  }
  // 10^x = 1 / (5^a * 2^a) lies in (2^E, 2^(E+1)) with E = -a - L, where 5^a has L bits.
  const int a = -x;
  const uint128 five = powerOfFive(a);
  const int binaryExponent = -a - bitLength(five);
  if (binaryExponent < -126) {  // subnormal: in units of 2^-149
    return static_cast<uint32_t>(ceilDivide(uint128{1} << (149 - a), five));
  }
  const uint128 mantissa = ceilDivide(uint128{1} << (23 + bitLength(five)), five);
  return static_cast<uint32_t>((binaryExponent + 127) << 23) + static_cast<uint32_t>(mantissa) - 0x800000;
}

// Indexed by x + 45 for x in [-45, 39]: one past every leading-digit exponent.
constexpr std::array<uint32_t, 85> kPowerOfTenThresholds = [] {
  std::array<uint32_t, 85> table{};
  for (int x = -45; x <= 39; ++x) table[x + 45] = singleAtLeastPowerOfTen(x);
  return table;
}();

// A little unsigned integer of 320 bits, only for the rare exact comparisons
// near a halfway point.
struct WideInteger {
  std::array<uint32_t, 10> limbs{};  // least significant first

  explicit WideInteger(uint64_t value) {
    limbs[0] = static_cast<uint32_t>(value);
    limbs[1] = static_cast<uint32_t>(value >> 32);
  }

  void multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs) {
      const uint64_t product = uint64_t{limb} * factor + carry;
      limb = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
  }

  void multiplyByPowerOfFive(int exponent) {
    for (; exponent >= 13; exponent -= 13) multiply(1220703125);  // 5^13
    for (; exponent > 0; --exponent) multiply(5);
  }

  void shiftLeft(int bits) {
    for (; bits >= 32; bits -= 32) {
      for (std::size_t i = limbs.size() - 1; i > 0; --i) limbs[i] = limbs[i - 1];
      limbs[0] = 0;
    }
    if (bits == 0) return;
    for (std::size_t i = limbs.size() - 1; i > 0; --i) {
      limbs[i] = (limbs[i] << bits) | (limbs[i - 1] >> (32 - bits));
    }
    limbs[0] <<= bits;
  }

  friend int compare(const WideInteger& a, const WideInteger& b) {
    for (std::size_t i = a.limbs.size(); i-- > 0;) {
      if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    }
    return 0;
  }
};

// The sign of mantissa * 2^binaryExponent - (n + 1/2) * 10^k, exactly:
// compares mantissa * 5^-k * 2^(binaryExponent + 1 - k) with (2n + 1) * 5^k,
// each side moved to whole numbers. The operands stay below 2^150.
[[gnu::noinline, gnu::cold]] int compareWithHalfway(uint32_t mantissa, int binaryExponent, int k, uint32_t n) {
  WideInteger value(mantissa);
  WideInteger halfway(2 * uint64_t{n} + 1);
  if (k < 0) {
    value.multiplyByPowerOfFive(-k);
  } else {
    halfway.multiplyByPowerOfFive(k);
  }
  const int twos = binaryExponent + 1 - k;
  if (twos >= 0) {
    value.shiftLeft(twos);
  } else {
    halfway.shiftLeft(-twos);
  }
  return compare(value, halfway);
}

// floor(log10(2^e)) for |e| < 2620.
int floorLog10Pow2(int e) { return (e * 315653) >> 20; }

// The eight decimal digits of n < 10^8 as characters, the first in the
// lowest byte: the halves, quarters and single digits are split in parallel
// lanes of 32, 16 and 8 bits (x / 100 as x * 5243 >> 19 for x < 10^4, and
// x / 10 as x * 103 >> 10 for x < 100).
uint64_t eightDigits(uint32_t n) {
  static_assert(std::endian::native == std::endian::little, "stores the lowest byte first");
  const uint32_t high = n / 10000;
  const uint64_t quads = high | uint64_t{n - high * 10000} << 32;
  const uint64_t hundreds = (quads * 5243 >> 19) & 0x0000007f0000007fu;
  const uint64_t pairs = hundreds | (quads - hundreds * 100) << 16;
  const uint64_t tens = (pairs * 103 >> 10) & 0x000f000f000f000fu;
  const uint64_t digits = tens | (pairs - tens * 10) << 8;
  return digits | 0x3030303030303030u;
}

std::size_t writeInfinity(bool negative, char* out) {
  constexpr char kText[] = " 3.402823E+38";
  std::memcpy(out, kText, sizeof kText - 1);
  if (negative) out[0] = '-';
  return sizeof kText - 1;
}

}  // namespace

// Hot: runs for every coordinate of the output; bench/number_text_bench.cc
// guards its speed against std::to_chars and snprintf.
std::size_t singleToText(float value, char* out) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const uint32_t biasedExponent = (bits >> 23) & 0xff;
  uint32_t mantissa = bits & 0x7fffff;

  // No VRML reader takes "inf" or "nan": an infinity becomes the largest
  // finite magnitude, a NaN becomes zero.
  if (biasedExponent == 0xff) {
    if (mantissa != 0) {
      std::memcpy(out, " 0", 2);
      return 2;
    }
    return writeInfinity(negative, out);
  }
  int binaryExponent;
  if (biasedExponent != 0) {
    mantissa |= 0x800000;
    binaryExponent = static_cast<int>(biasedExponent) - 150;
  } else if (mantissa != 0) {
    const int shift = std::countl_zero(mantissa) - 8;
    mantissa <<= shift;
    binaryExponent = -149 - shift;
  } else {  // zero of either sign
    std::memcpy(out, " 0", 2);
    return 2;
  }

  // The magnitude m * 2^q lies in [2^(q+23), 2^(q+24)), so its leading-digit
  // exponent e0 is floor(log10(2^(q+23))) or one more.
  int exponent = floorLog10Pow2(binaryExponent + 23);
  exponent += (bits & 0x7fffffff) >= kPowerOfTenThresholds[exponent + 1 + 45] ? 1 : 0;

  // The quotient m * 2^q / 10^(e0-6), in [10^6, 10^7), as a fixed-point
  // number with 68 fraction bits: m * scale has 86 to 88 bits and 63 to 68 of
  // them are the fraction, so m is moved up by the 0 to 5 bits missing.
  const PowerOfTen& power = kPowersOfTen[exponent - 6 - kMinK];
  const int fractionBits = -(binaryExponent + power.exponent);
  assert(fractionBits >= 63 && fractionBits <= 68);
  const uint128 product = uint128{uint64_t{mantissa} << (68 - fractionBits)} * power.scale;
  const auto high = static_cast<uint64_t>(product >> 64);
  const auto low = static_cast<uint64_t>(product);
  const uint64_t fraction = high << 60 | low >> 4;  // the top 64 of the 68 bits

  // Round to nearest, an exact tie to even. Which side of one half is a coin
  // toss for the branch predictor, so it is added without a branch. In units
  // of 2^-64 the true fraction lies in [fraction, fraction + 1) for an exact
  // power of ten; a truncated scale adds less than the shifted m (below 2^29)
  // in units of 2^-68, so less than 2^25 more, and that close to one half
  // only an exact comparison tells the side.
  constexpr uint64_t kHalf = uint64_t{1} << 63;
  uint32_t digits = static_cast<uint32_t>(high >> 4) + (fraction > kHalf ? 1 : 0);
  if (kHalf - fraction <= (power.exact ? 0 : uint64_t{1} << 26)) [[unlikely]] {
    const int side = power.exact ? ((low & 15) != 0 ? 1 : 0)
                                 : compareWithHalfway(mantissa, binaryExponent, exponent - 6, digits);
    if (side > 0 || (side == 0 && (digits & 1) != 0)) ++digits;
  }
  if (digits == 10000000) {  // the rounding carried into a new leading digit
    digits = 1000000;
    ++exponent;
  }

  // The seven digits and a '0' as eight characters in one register (the
  // first character lowest), so that the copies below are plain stores.
  const uint64_t characters = eightDigits(digits * 10);
  const int significant = 8 - (std::countl_zero(characters ^ 0x3030303030303030u) >> 3);

  out[0] = negative ? '-' : ' ';
  if (exponent <= 6 && exponent - significant >= -8) {
    if (exponent >= 0) {
      // Integer part with its zeros, then the decimals if any; e <= 5 when
      // there are decimals, so every copy stays within 16 characters.
      std::memcpy(out + 1, &characters, 8);
      if (significant <= exponent + 1) return static_cast<std::size_t>(exponent + 2);
      out[exponent + 2] = '.';
      const uint64_t decimals = characters >> (8 * (exponent + 1));
      std::memcpy(out + exponent + 3, &decimals, 8);
      return static_cast<std::size_t>(significant + 2);
    }
    // Below 1: the point, -e-1 zeros (at most 6), then the digits.
    const int zeros = -exponent - 1;
    out[1] = '.';
    std::memset(out + 2, '0', 8);
    std::memcpy(out + 2 + zeros, &characters, 8);
    return static_cast<std::size_t>(2 + zeros + significant);
  }

  out[1] = static_cast<char>(characters);
  std::size_t length = 2;
  if (significant > 1) {
    out[2] = '.';
    const uint64_t others = characters >> 8;
    std::memcpy(out + 3, &others, 8);
    length = static_cast<std::size_t>(significant + 2);
  }
  out[length] = 'E';
  out[length + 1] = exponent < 0 ? '-' : '+';
  writePair(out + length + 2, static_cast<uint32_t>(exponent < 0 ? -exponent : exponent));
  return length + 4;
}

// Hot: four per facet, in the coordIndex list (guarded by the conversion
// benchmark).
std::size_t integerToText(int32_t value, char* out) {
  // Unsigned negation keeps INT32_MIN whole.
  const uint32_t magnitude =
      value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  out[0] = value < 0 ? '-' : ' ';
  constexpr uint64_t kZeros = 0x3030303030303030u;
  if (magnitude < 100000000) {
    // Eight digits in one register, the first lowest, moved down past the
    // leading zeros; a zero keeps its last one.
    const uint64_t characters = eightDigits(magnitude);
    const int zeros = std::min(7, std::countr_zero(characters ^ kZeros) >> 3);
    const uint64_t digits = characters >> (8 * zeros);
    std::memcpy(out + 1, &digits, 8);
    return static_cast<std::size_t>(9 - zeros);
  }
  // Nine or ten digits: the leading one or two, then eight.
  const uint32_t high = magnitude / 100000000;
  std::size_t length = 1;
  if (high >= 10) {
    writePair(out + length, high);
    length += 2;
  } else {
    out[length++] = static_cast<char>('0' + high);
  }
  const uint64_t characters = eightDigits(magnitude % 100000000);
  std::memcpy(out + length, &characters, 8);
  return length + 8;
}

}  // namespace converter
