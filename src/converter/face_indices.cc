#include "converter/face_indices.h"

#include <string>

#include "converter/output_items.h"
#include "host/run_control.h"

namespace converter {
namespace {

using host::checkStatement;

// The number item and its ",": in one append when the buffer has room.
// Hot: four per facet (guarded by the conversion benchmark).
void writeValueItems(int32_t value) {
  char text[kNumberTextCapacity + 2];
  std::size_t length = integerToText(value, text);
  text[length++] = ' ';
  text[length++] = ',';
  if (writeItemsIfRoom({text, length}, false)) return;
  writeInteger(value) && writeText(",");
}

// Lines firstLine to firstLine + 5 of one value: count it, write it, and
// after the eighth value on a line break the line and indent the next.
void writeValue(int32_t value, const std::string& continuationIndent, int32_t firstLine) {
  // The value is counted even when its write fails, so the line breaks stay
  // where they belong.
  valuesOnLine = static_cast<int16_t>(valuesOnLine + 1);  checkStatement(firstLine);
  writeValueItems(value);                                  checkStatement(firstLine + 1);
  if (valuesOnLine == 8) {                                 checkStatement(firstLine + 2);
    writeText(" ", true);                                  checkStatement(firstLine + 3);
    writeText(continuationIndent);                         checkStatement(firstLine + 4);
    valuesOnLine = 0;                                      checkStatement(firstLine + 5);
  }
}

}  // namespace

void writeFaceIndices(int32_t firstVertex, int32_t secondVertex, int32_t thirdVertex) {
  const int32_t firstPoint = firstVertex - 1;              checkStatement(233);
  const int32_t secondPoint = secondVertex - 1;            checkStatement(234);
  const int32_t thirdPoint = thirdVertex - 1;              checkStatement(235);
  const std::string continuationIndent(11, ' ');           checkStatement(237);
  writeValue(firstPoint, continuationIndent, 238);   // 238 to 243
  writeValue(secondPoint, continuationIndent, 245);  // 245 to 250
  writeValue(thirdPoint, continuationIndent, 252);   // 252 to 257
  writeValue(-1, continuationIndent, 259);           // 259 to 264
}

}  // namespace converter
