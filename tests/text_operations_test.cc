/*
 * Checks the host's text helpers: substrings, in-place replacement, trimming, byte comparison,
 * character codes, text-to-number parsing, subscript checks and rounding. Failures are read back
 * as codes from host::runState.pendingError, which the fixture clears before and after each test.
 * Loops whose cases expect an error also clear it per case, so one case's code cannot show up in
 * the next.
 */
#include "host/text_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/run_control.h"

namespace {

using namespace std::string_literals;

// Zero means no error, as every case expecting error 0 relies on.
uint32_t pendingError() { return host::runState.pendingError.load(); }

class TextOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override { host::resetRunStateForTests(); }
  void TearDown() override { host::resetRunStateForTests(); }
};

// Start is 1-based over "abcdef". The window counts from start even where it lies before the
// string, and only its part inside is kept: {0,3} covers positions 0 to 2 and gives "ab", {-1,3}
// gives "a". The INT32 extremes check that start plus length cannot overflow into a bogus window.
TEST_F(TextOperationsTest, Substring) {
  const struct {
    int32_t start, length;
    std::string expected;
  } cases[] = {
      {2, 3, "bcd"}, {5, 10, "ef"},  {6, 1, "f"},  {7, 1, ""},          {1, 0, ""},
      {3, -1, ""},   {0, 3, "ab"},   {-1, 3, "a"}, {-5, 3, ""},         {1, 81, "abcdef"},
      {INT32_MIN, INT32_MAX, ""},    {INT32_MAX, INT32_MAX, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " length " << c.length);
    EXPECT_EQ(host::substring("abcdef", c.start, c.length), c.expected);
  }
  EXPECT_EQ(host::substring("", 1, 1), "");
  EXPECT_FALSE(host::errorPending());
}

// At most length bytes are overwritten, never past the target's end and never more than source
// holds: {2,1,"XY"} writes only X, {5,10,"XYZW"} stops at "abcdXY", and an empty source changes
// nothing.
TEST_F(TextOperationsTest, ReplaceSubstringKeepsTheTargetLength) {
  const struct {
    int32_t start, length;
    std::string source, expected;
  } cases[] = {
      {2, 3, "XY", "aXYdef"},   {2, 1, "XY", "aXcdef"}, {5, 10, "XYZW", "abcdXY"},
      {7, 1, "X", "abcdef"},    {1, 0, "X", "abcdef"},  {3, 2, "", "abcdef"},
      {6, 1, " ", "abcde "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " length " << c.length);
    std::string target = "abcdef";
    host::replaceSubstring(target, c.start, c.length, c.source);
    EXPECT_EQ(target, c.expected);
  }
}

TEST_F(TextOperationsTest, TrimsSpacesOnly) {
  // Only the space character counts: the tab and the NUL stay, so trimRight drops just the last
  // byte here.
  const std::string text = " \t a \0\t "s;
  EXPECT_EQ(host::trimRight(text), " \t a \0\t"s);
  EXPECT_EQ(host::trimLeft(text), "\t a \0\t "s);
  EXPECT_EQ(host::trimRight("   "), "");
  EXPECT_EQ(host::trimLeft("   "), "");
}

// Equality gives -1 for true and 0 for false. Bytes compare exactly, so a trailing space, a
// trailing NUL or a case difference all make strings differ.
TEST_F(TextOperationsTest, ComparesAndJoinsBytes) {
  const struct {
    std::string a, b;
    int16_t equal;
  } cases[] = {
      {"a", "a", -1}, {"", "", -1}, {"a", "a ", 0}, {"a\0"s, "a", 0}, {"A", "a", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
    EXPECT_EQ(host::stringsEqual(c.a, c.b), c.equal);
    EXPECT_EQ(host::stringsDiffer(c.a, c.b), c.equal == 0 ? -1 : 0);
  }
  EXPECT_EQ(host::concatStrings("a\0"s, "b"), "a\0b"s);
}

// The code is the first byte as unsigned, 0 to 255; an empty string gives 0 and raises error 5.
TEST_F(TextOperationsTest, FirstCharCode) {
  EXPECT_EQ(host::firstCharCode("\tx"), 9);
  EXPECT_EQ(host::firstCharCode("\xff"), 255);
  EXPECT_FALSE(host::errorPending());
  EXPECT_EQ(host::firstCharCode(""), 0);
  EXPECT_EQ(pendingError(), 5u);
}

// Blanks are skipped, even inside a number ("- 1 . 5 e 1" is -15), and D works as E. Reading stops
// at the first byte that cannot continue, keeping what was read so far. &H and &O take 64 bits as
// a signed value (&HFFFFFFFFFFFFFFFF is -1), and leading zeros do not count toward them. A 65th
// bit gives 0 with error 6. Anything between & and its letter, or before the &, gives 0.
TEST_F(TextOperationsTest, TextToNumber) {
  const struct {
    std::string text;
    long double value;
    uint32_t error;
  } cases[] = {
      // Decimal forms.
      {"", 0, 0},
      {" \t 42", 42, 0},
      {"+7", 7, 0},
      {"-7", -7, 0},
      {"1.5E3", 1500, 0},
      {"1.5e-3", 1.5e-3L, 0},
      {"2D2", 200, 0},
      {"2d-2", 2e-2L, 0},
      {"-.25", -0.25L, 0},
      {"- 1 . 5 e 1", -15, 0},
      {"1 2", 12, 0},
      {"0.1", 0.1L, 0},  // extended, not the double 0.1
      {"0.000123", 1.23e-4L, 0},
      {"1E400", 1e400L, 0},
      {"9223372036854775807", 9223372036854775807.0L, 0},
      {"18446744073709551617", 18446744073709551616.0L, 0},  // 2^64 + 1 needs 65 bits
      // Where reading stops.
      {"1.2.3", 1.2L, 0},
      {"12abc", 12, 0},
      {"1E", 1, 0},
      {"1E+", 1, 0},
      {"3e2e1", 300, 0},
      {"--5", 0, 0},
      {"abc", 0, 0},
      {".", 0, 0},
      {"E5", 0, 0},
      {"-0.00e7", 0, 0},
      // Hexadecimal and octal.
      {"&H10", 16, 0},
      {" &h1f", 31, 0},
      {"&O17", 15, 0},
      {"&o777", 511, 0},
      {"&H1G", 1, 0},
      {"&H7FFFFFFFFFFFFFFF", 9223372036854775807.0L, 0},
      {"&HFFFFFFFFFFFFFFFF", -1, 0},
      {"&H8000000000000000", -9223372036854775808.0L, 0},
      {"&H0000FFFFFFFFFFFFFFFF", -1, 0},
      {"&H10000000000000000", 0, 6},
      {"&O777777777777777777777", 9223372036854775807.0L, 0},
      {"&O1777777777777777777777", -1, 0},
      {"&O0001000000000000000000000", -9223372036854775808.0L, 0},
      {"&O2000000000000000000000", 0, 6},
      {"&O10000000000000000000000", 0, 6},
      {"&", 0, 0},
      {"&H", 0, 0},
      {"&X10", 0, 0},
      {"&17", 0, 0},
      {"& H10", 0, 0},
      {"&H 10", 0, 0},
      {"-&H10", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared per case because an earlier case may have left error 6.
    host::resetRunStateForTests();
    const long double value = host::textToNumber(c.text);
    EXPECT_EQ(value, c.value);
    // EXPECT_EQ cannot tell -0 from 0, so "-0.00e7" needs this separate sign check.
    EXPECT_FALSE(std::signbit(value) && value == 0) << "negative zero";
    EXPECT_EQ(pendingError(), c.error);
  }
}

TEST_F(TextOperationsTest, CheckSubscript) {
  const struct {
    int32_t index;
    bool inside;
  } cases[] = {{0, true}, {10, true}, {11, false}, {-1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    host::resetRunStateForTests();
    // Bounds 0 and 10 are both inside; outside returns false and raises error 9.
    EXPECT_EQ(host::checkSubscript(c.index, 0, 10), c.inside);
    EXPECT_EQ(pendingError(), c.inside ? 0u : 9u);
  }
}

// Only exact halves round to even: 2.4999998f and 2.5000002f sit on either side of 2.5 and must
// round down and up. The last two cases are the float extremes that still fit int32.
TEST_F(TextOperationsTest, RoundSingleToIntTiesToEven) {
  const struct {
    float value;
    int32_t expected;
  } cases[] = {
      {0.5f, 0},   {1.5f, 2},   {2.5f, 2},    {3.5f, 4},        {-0.5f, 0},
      {-1.5f, -2}, {-2.5f, -2}, {80.0f, 80},  {2.4999998f, 2},  {2.5000002f, 3},
      {-2147483648.0f, INT32_MIN},            {2147483520.0f, 2147483520},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(host::roundSingleToInt(c.value), c.expected);
  }
}

}  // namespace
