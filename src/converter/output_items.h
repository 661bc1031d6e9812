// The items of the output file: text items and number items, written to
// file 13. Each returns true while no error is pending, so the items of one
// statement chain with && and stop at the first that failed, its line break
// included.
#pragma once

#include <cstdint>
#include <string_view>

#include "converter/number_text.h"
#include "host/file_table.h"
#include "host/run_control.h"

namespace converter {

inline constexpr int32_t kInputFile = 12;
inline constexpr int32_t kOutputFile = 13;

inline bool writeText(std::string_view text, bool lineBreak = false) {
  host::fileTable().printToFile(kOutputFile, text, false, false, lineBreak);
  return !host::errorPending();
}

// A number's text followed by its one space.
inline bool writeNumberItem(std::string_view text) {
  host::fileTable().printToFile(kOutputFile, text, true, false, false);
  return !host::errorPending();
}

inline bool writeSingle(float value) {
  char text[kNumberTextCapacity];
  return writeNumberItem({text, singleToText(value, text)});
}

// The bytes of several items of one statement at once; false, with nothing
// written, when they must go item by item (see FileTable::appendIfRoom).
inline bool writeItemsIfRoom(std::string_view bytes, bool lineBreak) {
  return host::fileTable().appendIfRoom(kOutputFile, bytes, lineBreak);
}

inline bool writeInteger(int32_t value) {
  char text[kNumberTextCapacity];
  return writeNumberItem({text, integerToText(value, text)});
}

}  // namespace converter
