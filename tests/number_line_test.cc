/*
 * Tests the converter's number-line routines, which work on shared globals. splitNumberLine reads
 * numberLine and fills lineValues and lineValueCount; computeFacetNormal writes normalX, normalY
 * and normalZ. The fixture installs a console that answers every error box with Yes and records
 * it, so a test can check which errors were raised and that splitting went on after each. reset
 * marks every element with kUntouched, a value no case stores, so a stray write to index 0 or past
 * the last value shows up.
 */
#include "converter/number_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/console.h"
#include "host/run_control.h"

namespace {

constexpr float kUntouched = -777.0f;

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// Answers every error box with Yes and keeps its caption and text.
class RecordingConsole : public host::Console {
 public:
  void runEventLoop() override {}
  bool askYesNo(std::string_view caption, std::string_view text) override {
    boxes.emplace_back(caption, text);
    return true;
  }
  void showCritical(std::string_view caption, std::string_view) override {
    ADD_FAILURE() << "critical box: " << caption;
  }
  std::vector<std::pair<std::string, std::string>> boxes;
};

class NumberLineTest : public ::testing::Test {
 protected:
  void SetUp() override { host::setActiveConsole(&console_); }
  // The run state is reset here too, so a pending error or request from one test cannot reach the
  // next.
  void TearDown() override {
    host::setActiveConsole(nullptr);
    host::resetRunStateForTests();
  }

  // A fresh start: line never assigned, every element marked untouched.
  void reset() {
    host::resetRunStateForTests();
    console_.boxes.clear();
    converter::numberLine = converter::FixedText<80>{};
    converter::lineValues.fill(kUntouched);
    // No case expects -1, so a split that never sets the count is caught.
    converter::lineValueCount = -1;
  }

  // Index 0 and every index past the stored values must keep their mark.
  void expectValues(const std::vector<float>& values) {
    ASSERT_LE(values.size(), 10u);
    for (std::size_t i = 0; i < converter::lineValues.size(); ++i) {
      // values[0] belongs at index 1. For values {4, 5}, indices 1 and 2 must hold 4 and 5, and
      // every other index must hold kUntouched.
      const float expected = i >= 1 && i <= values.size() ? values[i - 1] : kUntouched;
      EXPECT_EQ(converter::lineValues[i], expected) << "index " << i;
    }
  }

  RecordingConsole console_;
};

struct LineCase {
  const char* name;
  std::optional<std::string> line;  // none: never assigned
  int16_t count;
  std::vector<float> values;
};

TEST_F(NumberLineTest, SplitsLines) {
  // A piece that parses as no number still counts and stores 0. Only 80 columns are read, so "23"
  // starting in column 80 yields 2, and a separator in column 80 ends the last number there.
  const LineCase cases[] = {
      {"spaces only", "", 0, {}},
      {"never assigned", std::nullopt, 0, {}},
      {"bracketed list", "[ 1.0, 2.0, 3.0 ]", 3, {1, 2, 3}},
      {"tabs, commas and brackets", "4\t5,6]7[8,,\t9", 6, {4, 5, 6, 7, 8, 9}},
      {"separators only", "\t,[ ] ,", 0, {}},
      {"comma in column 80", "1" + spaces(77) + "2,", 2, {1, 2}},
      {"bracket in column 80", "1" + spaces(77) + "2]", 2, {1, 2}},
      {"pieces that are not numbers", "abc 5 x7", 3, {0, 5, 0}},
      {"number forms", "1.5E3 -.25 &H10 1.2.3", 4, {1500, -0.25f, 16, static_cast<float>(1.2L)}},
      {"ten numbers", "1 2 3 4 5 6 7 8 9 10", 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"number ending in column 80", "1" + spaces(76) + "2.5", 2, {1, 2.5f}},
      {"one number filling the line", std::string(79, '0') + "7", 1, {7}},
      {"cut to 80 columns", "1" + spaces(78) + "23", 2, {1, 2}},
      // Rounded to extended precision the text lands on the tie between 1 and
      // the next single, which then goes to even; direct rounding gives 1 + 2^-23.
      {"decimal rounded twice", "1.00000005960464477539062500001", 1, {1}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    if (c.line) converter::numberLine = *c.line;
    converter::splitNumberLine();
    EXPECT_EQ(converter::lineValueCount, c.count);
    expectValues(c.values);
    // No case here raises an error, so no box may appear and none may stay pending.
    EXPECT_TRUE(console_.boxes.empty());
    EXPECT_FALSE(host::errorPending());
  }
}

TEST_F(NumberLineTest, LeavesTheLineLeftJustifiedWithSpacesForSeparators) {
  reset();
  converter::numberLine = "  [1,\t2]";
  converter::splitNumberLine();
  // Separators become spaces and the text moves left to column 1, padded to 80 columns. "
  // [1,\t2]" gives "1  2" followed by 76 spaces.
  EXPECT_EQ(converter::numberLine.view(), "1  2" + spaces(76));
}

struct ErrorCase {
  const char* name;
  std::string line;
  std::vector<std::pair<std::string, std::string>> boxes;
  int16_t count;
  std::vector<float> values;
};

TEST_F(NumberLineTest, ReportsErrorsAtLine200AndGoesOnAfterYes) {
  const std::pair<std::string, std::string> subscriptBox{
      "Unhandled Error #9", "Line:200\nSubscript out of range\nContinue?"};
  // lineValues holds ten values, so numbers 11 and 12 each raise error 9; they are counted but not
  // stored. An overflowing hexadecimal piece raises error 6 and stores 0. Splitting goes on after
  // each Yes.
  const ErrorCase cases[] = {
      {"twelve numbers",
       "1 2 3 4 5 6 7 8 9 10 11 12",
       {subscriptBox, subscriptBox},
       12,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"hexadecimal overflow stores 0",
       "5 &H10000000000000000 6",
       {{"Unhandled Error #6", "Line:200\nOverflow\nContinue?"}},
       3,
       {5, 0, 6}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    converter::numberLine = c.line;
    converter::splitNumberLine();
    EXPECT_EQ(console_.boxes, c.boxes);
    EXPECT_EQ(converter::lineValueCount, c.count);
    expectValues(c.values);
    // After each box is answered with Yes, no error may stay pending.
    EXPECT_FALSE(host::errorPending());
  }
}

struct NormalCase {
  const char* name;
  float p1[3], p2[3], p3[3];
  float normal[3];
};

TEST_F(NumberLineTest, ComputesFacetNormals) {
  // tiny is 2^-16, so the product tiny * tiny is 2^-32, the small term the last case depends on.
  const float tiny = std::ldexp(1.0f, -16);
  const NormalCase cases[] = {
      {"counter-clockwise", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}},
      {"clockwise", {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, -1}},
      {"two equal points", {1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {0, 0, 0}},
      // 3 * 5592409 = 16777227 is a tie between two singles; only the 2^-32 of
      // the second product, kept in extended precision, breaks it downwards.
      // In single or double arithmetic the result would be 16777228.
      {"extended precision decides", {0, 3, tiny}, {0, tiny, 5592409}, {0, 0, 0}, {16777226, 0, 0}},
  };
  for (const NormalCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    // The result lands in the shared normal globals, compared exactly below. Two equal points give
    // the zero vector.
    converter::computeFacetNormal(c.p1[0], c.p1[1], c.p1[2], c.p2[0], c.p2[1], c.p2[2], c.p3[0],
                                  c.p3[1], c.p3[2]);
    EXPECT_EQ(converter::normalX, c.normal[0]);
    EXPECT_EQ(converter::normalY, c.normal[1]);
    EXPECT_EQ(converter::normalZ, c.normal[2]);
  }
}

}  // namespace
