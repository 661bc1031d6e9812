// Two spare routines of the converter's module, which the conversion does
// not call: the splitter of an 80-column list of numbers and the normal of a
// facet. Both run on the program thread, with the per-statement check after
// each statement.
#pragma once

#include <array>
#include <cstdint>

#include "converter/fixed_text.h"

namespace converter {

// Module data, zero at start. Assigning to `numberLine` pads it with spaces
// or cuts it to 80 characters.
inline FixedText<80> numberLine;
// Index n holds the n-th number (1..10) of the last split; index 0 is never
// written, and indices above the count keep what earlier splits left.
inline std::array<float, 11> lineValues{};
// Every number found by the last split, also those beyond the tenth.
inline int16_t lineValueCount = 0;
inline float normalX = 0;
inline float normalY = 0;
inline float normalZ = 0;

// Reads the numbers of `numberLine`, separated by spaces, commas or tabs and
// possibly enclosed in "[" and "]"; leaves the line left-justified with its
// separators turned into spaces. From the eleventh number on, each raises 9
// at line 200 and is counted but not stored.
void splitNumberLine();

// The unnormalised normal (P1 - P3) x (P2 - P3) into normalX/Y/Z.
void computeFacetNormal(float x1, float y1, float z1, float x2, float y2, float z2, float x3,
                        float y3, float z3);

}  // namespace converter
