// The coordIndex list: one face per call, eight values to a line.
#pragma once

#include <cstdint>

namespace converter {

// Values on the current coordIndex line, 0 to 8 between statements; shared
// by the main routine, which starts it at 0, and writeFaceIndices.
inline int16_t valuesOnLine = 0;

// Writes the face of three vertex numbers counted from 1 (as point numbers
// counted from 0), then the terminator -1.
void writeFaceIndices(int32_t firstVertex, int32_t secondVertex, int32_t thirdVertex);

}  // namespace converter
