// The text of one point line: its indent, the vertex's three coordinates as
// number items (each text and its space), and the mark that ends it.
#pragma once

#include <cstddef>
#include <string_view>

#include "converter/number_text.h"

namespace converter {

inline constexpr std::string_view kPointIndent = "                  ";

// Room for the three number items while they are written: each number text
// may use all of kNumberTextCapacity.
inline constexpr std::size_t kPointItemsCapacity = 3 * kNumberTextCapacity;
// The longest the three items are: a number text of 13 characters and its
// space, three times.
inline constexpr std::size_t kPointItemsLongest = 3 * 14;
// Room for a whole point line without its line break.
inline constexpr std::size_t kPointLineCapacity = kPointIndent.size() + kPointItemsCapacity + 1;

// Writes the three number items into `out` (kPointItemsCapacity bytes) and
// returns their length. Hot: three per facet (guarded by the conversion
// benchmark).
std::size_t pointItemsText(float x, float y, float z, char* out);

}  // namespace converter
