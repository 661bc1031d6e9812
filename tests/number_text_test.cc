#include "converter/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/number_text_reference.h"

namespace {

using converter::integerToText;
using converter::kNumberTextCapacity;
using converter::singleToText;
using testsupport::referenceSingleText;

// The text of `value`, after checking that nothing past the capacity was
// touched.
std::string textOf(float value) {
  char buffer[kNumberTextCapacity + 8];
  std::memset(buffer, '#', sizeof buffer);
  const std::size_t length = singleToText(value, buffer);
  EXPECT_LE(length, 13u);
  for (std::size_t i = kNumberTextCapacity; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#');
  return std::string(buffer, length);
}

std::string textOf(int32_t value) {
  char buffer[kNumberTextCapacity + 8];
  std::memset(buffer, '#', sizeof buffer);
  const std::size_t length = integerToText(value, buffer);
  for (std::size_t i = kNumberTextCapacity; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#');
  return std::string(buffer, length);
}

float fromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

std::string hexBits(float value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIx32, std::bit_cast<uint32_t>(value));
  return text;
}

struct SingleCase {
  float value;
  const char* text;
};

TEST(SingleToText, Examples) {
  const SingleCase cases[] = {
      // zeros and small exact values
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {-1.0f, "-1"},
      {1.5f, " 1.5"},
      {-2.25f, "-2.25"},
      // below 1: no "0" before the point, the sign mark kept
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {-0.25f, "-.25"},
      {0.1f, " .1"},
      {0.001f, " .001"},
      // seven significant digits
      {123.456f, " 123.456"},
      {-1234.5678f, "-1234.568"},
      {3.14159265f, " 3.141593"},
      {0.000025f, " .000025"},
      // the lower end of plain notation depends on the digit count
      {0.1234567f, " .1234567"},
      {0.0123456f, " .0123456"},
      {0.01234567f, " 1.234567E-02"},
      {0.0012345f, " .0012345"},
      {0.00123456f, " 1.23456E-03"},
      {0.0000012f, " .0000012"},
      {0.0000001f, " .0000001"},
      {0.00000012f, " 1.2E-07"},
      {0.00000015f, " 1.5E-07"},
      {0.00000001f, " 1E-08"},
      {0.0000000099f, " 9.9E-09"},
      {1E-10f, " 1E-10"},
      // the upper end of plain notation
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {-12345678.0f, "-1.234568E+07"},
      {16777216.0f, " 1.677722E+07"},
      {1E+10f, " 1E+10"},
      // a carry into a new leading digit
      {1.9999995f, " 2"},
      {0.000001f, " .000001"},
      {0.01f, " .01"},
      {1E+38f, " 1E+38"},
      {0.99999995f, " .9999999"},
      // the ends of the binary32 range
      {fromBits(0x7f7fffff), " 3.402823E+38"},  // largest finite
      {fromBits(0x00800000), " 1.175494E-38"},  // smallest normal
      {fromBits(0x00000001), " 1.401298E-45"},  // smallest subnormal
  };
  for (const SingleCase& c : cases) {
    EXPECT_EQ(textOf(c.value), c.text) << "value " << hexBits(c.value);
  }
}

TEST(SingleToText, ExactTiesRoundHalfToEven) {
  const SingleCase cases[] = {
      {1.0078125f, " 1.007812"},      // between 1.007812 and 1.007813
      {1.0078135f, " 1.007813"},      // 1.00781345...: below the halfway point
      {-32864.625f, "-32864.62"},
      {-32864.875f, "-32864.88"},     // to the even neighbour, upwards
      {1234568.5f, " 1234568"},
      {1234567.5f, " 1234568"},
      {10000005.0f, " 1E+07"},        // a tie above the plain range
      {10000015.0f, " 1.000002E+07"},
      {0.0000152587890625f, " 1.525879E-05"},  // 2^-16: ...8|90625, no tie
  };
  for (const SingleCase& c : cases) {
    EXPECT_EQ(textOf(c.value), c.text) << "value " << hexBits(c.value);
  }
}

TEST(SingleToText, InfinitiesAndNaNs) {
  const SingleCase cases[] = {
      {std::numeric_limits<float>::infinity(), " 3.402823E+38"},
      {-std::numeric_limits<float>::infinity(), "-3.402823E+38"},
      {fromBits(0x7fc00000), " 0"},  // quiet NaN
      {fromBits(0xffc00000), " 0"},  // negative quiet NaN
      {fromBits(0x7f800001), " 0"},  // signalling NaN
      {fromBits(0xffffffff), " 0"},
  };
  for (const SingleCase& c : cases) {
    EXPECT_EQ(textOf(c.value), c.text) << "value " << hexBits(c.value);
  }
}

TEST(IntegerToText, Examples) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {
      {-1, "-1"},
      {0, " 0"},
      {5, " 5"},
      {9, " 9"},
      {10, " 10"},
      {99, " 99"},
      {100, " 100"},
      {32767, " 32767"},
      {-32768, "-32768"},
      {1000000000, " 1000000000"},
      {std::numeric_limits<int32_t>::max(), " 2147483647"},
      {std::numeric_limits<int32_t>::min(), "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(textOf(c.value), c.text) << "value " << c.value;
}

// Every digit count of both signs, the neighbours of each power of ten and
// a random sample, against std::to_chars with the sign's place added.
TEST(IntegerToText, MatchesToCharsAtEveryLength) {
  std::vector<int32_t> values;
  for (int64_t power = 1; power <= 1'000'000'000; power *= 10) {
    for (int64_t near = power - 3; near <= power + 3; ++near) {
      values.push_back(static_cast<int32_t>(near));
      values.push_back(static_cast<int32_t>(-near));
    }
  }
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) values.push_back(static_cast<int32_t>(random()));
  values.push_back(std::numeric_limits<int32_t>::max());
  values.push_back(std::numeric_limits<int32_t>::min());
  int mismatches = 0;
  for (const int32_t value : values) {
    char reference[16];
    const auto end = std::to_chars(reference, reference + sizeof reference, value).ptr;
    const std::string expected = std::string(value < 0 ? "" : " ") + std::string(reference, end);
    if (textOf(value) != expected && ++mismatches <= 10) ADD_FAILURE() << "value " << value;
  }
}

TEST(SingleToText, IntegersInThePlainRangeMatchIntegerToText) {
  int mismatches = 0;
  for (int32_t value = -9999999; value <= 9999999 && mismatches < 10; ++value) {
    char single[kNumberTextCapacity];
    char integer[kNumberTextCapacity];
    const std::size_t singleLength = singleToText(static_cast<float>(value), single);
    const std::size_t integerLength = integerToText(value, integer);
    if (std::string(single, singleLength) != std::string(integer, integerLength)) {
      ADD_FAILURE() << "value " << value << ": " << std::string(single, singleLength);
      ++mismatches;
    }
  }
}

// The bits of the binary32 value nearest to a decimal text, if it is finite.
std::optional<uint32_t> nearestBits(const std::string& text) {
  float nearest = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), nearest);
  if (result.ec != std::errc{}) return std::nullopt;
  return std::bit_cast<uint32_t>(nearest);
}

// The bit patterns of the cross-check: every exponent of both signs,
// subnormals, the neighbours of every power of ten and of halfway points,
// exact ties, and a large random sample.
std::vector<uint32_t> crossCheckPatterns() {
  std::vector<uint32_t> patterns;
  std::mt19937_64 random(20240611);
  auto addNeighbours = [&patterns](uint32_t centre, uint32_t radius) {
    for (uint32_t bits = centre - radius; bits != centre + radius + 1; ++bits) {
      patterns.push_back(bits);
      patterns.push_back(bits ^ 0x80000000u);
    }
  };

  for (uint32_t exponent = 0; exponent <= 255; ++exponent) {
    for (uint32_t mantissa : {0u, 1u, 2u, 3u, 0x3fffffu, 0x400000u, 0x400001u, 0x7ffffeu, 0x7fffffu}) {
      patterns.push_back(exponent << 23 | mantissa);
    }
    for (int i = 0; i < 2000; ++i) patterns.push_back(exponent << 23 | (random() & 0x7fffff));
  }
  for (uint32_t mantissa = 1; mantissa <= 0x10000; ++mantissa) {
    patterns.push_back(mantissa);
    patterns.push_back(0x800000u - mantissa);
  }

  // Around 10^x and around the carry boundary 9.9999995 x 10^x.
  for (int x = -45; x <= 38; ++x) {
    for (const char* mantissa : {"1", "9.9999995"}) {
      if (const auto nearest = nearestBits(std::string(mantissa) + "e" + std::to_string(x))) {
        addNeighbours(*nearest, 64);
      }
    }
  }

  // Around halfway points (n + 1/2) x 10^k of random seven-digit n.
  for (int i = 0; i < 200000; ++i) {
    const uint64_t n = 1000000 + random() % 9000000;
    const int k = static_cast<int>(random() % 84) - 51;
    if (const auto nearest = nearestBits(std::to_string(n) + "5e" + std::to_string(k - 1))) {
      addNeighbours(*nearest, 4);
    }
  }

  // Short mantissas at every exponent hold the exact ties, such as
  // 1.0078125 = 1 + 2^-7.
  for (uint32_t exponent = 0; exponent <= 254; ++exponent) {
    for (uint32_t top = 0; top < 1024; ++top) patterns.push_back(exponent << 23 | top << 13);
  }
  // Ties above the plain range: odd multiples of 5 from 10000005 up to 2^24.
  for (uint32_t value = 10000005; value < 16777216; value += 10 * 97) {
    patterns.push_back(std::bit_cast<uint32_t>(static_cast<float>(value)));
  }

  for (int i = 0; i < 3000000; ++i) patterns.push_back(static_cast<uint32_t>(random()));
  return patterns;
}

TEST(SingleToText, MatchesTheReference) {
  const std::vector<uint32_t> patterns = crossCheckPatterns();
  int mismatches = 0;
  for (uint32_t bits : patterns) {
    const float value = fromBits(bits);
    char buffer[kNumberTextCapacity];
    const std::string text(buffer, singleToText(value, buffer));
    const std::string expected = referenceSingleText(value);
    if (text != expected) {
      ADD_FAILURE() << "value " << hexBits(value) << ": \"" << text << "\", expected \""
                    << expected << "\"";
      if (++mismatches == 20) break;
    }
  }
  EXPECT_GT(patterns.size(), 4000000u);
}

}  // namespace
