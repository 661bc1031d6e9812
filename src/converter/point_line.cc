/*
 * Writes a point's three coordinates as number items, each text followed by one space, back to
 * back into out.
 */
#include "converter/point_line.h"

namespace converter {

std::size_t pointItemsText(float x, float y, float z, char* out) {
  std::size_t length = 0;
  for (const float value : {x, y, z}) {
    length += singleToText(value, out + length);
    out[length++] = ' ';
  }
  return length;
}

}  // namespace converter
