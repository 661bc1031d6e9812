#include "converter/number_line.h"

#include <span>
#include <string>
#include <string_view>

#include "converter/counted_loop.h"
#include "host/run_control.h"
#include "host/text_operations.h"

namespace converter {
namespace {

using host::checkStatement;
using host::concatStrings;
using host::firstCharCode;
using host::stringsDiffer;
using host::stringsEqual;
using host::substring;
using host::textToNumber;
using host::trimLeft;
using host::trimRight;

constexpr int32_t kLastColumn = 80;

// Columns, lengths and subscripts are single-precision values; the text
// operations and the array take them as the nearest integer.
int32_t whole(float value) { return host::roundSingleToInt(value); }

std::string characterAt(float column) { return substring(numberLine.view(), whole(column), 1); }

// The text from column `first` to column `last`, both included.
std::string textFrom(float first, float last) {
  return substring(numberLine.view(), whole(first), whole(last - first + 1));
}

void overwriteWithSpace(float column) {
  host::replaceSubstring(std::span<char>(&numberLine[0], numberLine.size()), whole(column), 1, " ");
}

// The end of the line closes a number that ends in column 80, as a space
// would; otherwise such a number would be lost. A line never assigned holds
// zero bytes only, and no number.
std::string closingCharacterAt(float column) {
  if (whole(column) <= kLastColumn) return characterAt(column);
  const bool neverAssigned = numberLine.view().find_first_not_of('\0') == std::string_view::npos;
  return neverAssigned ? "" : " ";
}

// A test's check runs before the statements that it guards, whether or not
// the condition holds.
bool tested(int truth, int32_t lineNumber) {
  checkStatement(lineNumber);
  return truth != 0;
}

// An element outside 0..10 is neither read nor written.
void assignLineValue(float subscript, long double value) {
  const int32_t index = whole(subscript);
  if (host::checkSubscript(index, 0, 10)) lineValues[index] = static_cast<float>(value);
}

// a * b - c * d: the products are exact in extended precision, their
// difference is rounded there once, and then once more to single.
float extendedCrossTerm(float a, float b, float c, float d) {
  return static_cast<float>(static_cast<long double>(a) * b - static_cast<long double>(c) * d);
}

}  // namespace

void splitNumberLine() {
  std::string lastColumnText;
  float scanColumn = 0;
  float endColumn = 0;
  float tokenStart = 0;
  float tokenCount = 0;

  lastColumnText = substring(numberLine.view(), 80, 1);             checkStatement(162);
  if (tested(stringsEqual(lastColumnText, ",") | stringsEqual(lastColumnText, "]"), 163)) {
    numberLine = substring(numberLine.view(), 1, 79);                checkStatement(164);
  }
  numberLine = trimLeft(trimRight(numberLine.view()));               checkStatement(166);
  for (CountedLoop columns(1, 80, 1); columns.pass(scanColumn); columns.next(scanColumn)) {
    checkStatement(167);
    if (tested(stringsEqual(characterAt(scanColumn), ","), 168)) {
      overwriteWithSpace(scanColumn);                                checkStatement(169);
    }
    if (tested(stringsEqual(characterAt(scanColumn), "]"), 171)) {
      overwriteWithSpace(scanColumn);                                checkStatement(172);
    }
    if (tested(stringsEqual(characterAt(scanColumn), "["), 174)) {
      overwriteWithSpace(scanColumn);                                checkStatement(175);
    }
    if (tested(firstCharCode(characterAt(scanColumn)) == 9, 177)) {
      overwriteWithSpace(scanColumn);                                checkStatement(178);
    }
  }
  numberLine = trimLeft(trimRight(numberLine.view()));               checkStatement(182);
  numberLine = concatStrings(numberLine.view(), " ");                checkStatement(183);
  for (CountedLoop columns(80, 1, -1); columns.pass(scanColumn); columns.next(scanColumn)) {
    checkStatement(184);
    if (tested(stringsDiffer(characterAt(scanColumn), " "), 185)) {
      endColumn = scanColumn + 1;                                    checkStatement(186);
      break;
    }
  }
  if (tested(endColumn > 1, 192)) {
    tokenStart = 1;                                                  checkStatement(193);
    tokenCount = 0;                                                  checkStatement(194);
    for (CountedLoop columns(2, endColumn, 1); columns.pass(scanColumn); columns.next(scanColumn)) {
      checkStatement(196);
      if (tested(stringsEqual(closingCharacterAt(scanColumn), " ") &
                     stringsDiffer(characterAt(scanColumn - 1), " "),
                 197)) {
        tokenCount = tokenCount + 1;                                 checkStatement(199);
        assignLineValue(tokenCount, textToNumber(textFrom(tokenStart, scanColumn)));
                                                                     checkStatement(200);
        tokenStart = scanColumn;                                     checkStatement(201);
      }
    }
  }
  lineValueCount = static_cast<int16_t>(whole(tokenCount));          checkStatement(210);
}

void computeFacetNormal(float x1, float y1, float z1, float x2, float y2, float z2, float x3,
                        float y3, float z3) {
  const float dx1 = x1 - x3;                                         checkStatement(218);
  const float dy1 = y1 - y3;                                         checkStatement(219);
  const float dz1 = z1 - z3;                                         checkStatement(220);
  const float dx2 = x2 - x3;                                         checkStatement(221);
  const float dy2 = y2 - y3;                                         checkStatement(222);
  const float dz2 = z2 - z3;                                         checkStatement(223);
  normalX = extendedCrossTerm(dy1, dz2, dy2, dz1);                   checkStatement(224);
  normalY = extendedCrossTerm(dz1, dx2, dx1, dz2);                   checkStatement(225);
  normalZ = extendedCrossTerm(dx1, dy2, dy1, dx2);                   checkStatement(226);
}

}  // namespace converter
