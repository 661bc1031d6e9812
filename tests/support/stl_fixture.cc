/*
 * Builds binary STL bytes: an 80-byte header of one fill character, the 4-byte count, then 50
 * bytes per facet.
 */
#include "support/stl_fixture.h"

#include <cstring>

namespace testsupport {
namespace {

// Lowest byte first on any host; 0x01020304 with 4 bytes gives 04 03 02 01.
void appendLittleEndian(std::string& out, uint32_t bits, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void appendFloat(std::string& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  appendLittleEndian(out, bits, 4);
}

}  // namespace

std::string stlBytes(int32_t count, const std::vector<StlFacet>& facets, char headerFill) {
  std::string out(80, headerFill);
  appendLittleEndian(out, static_cast<uint32_t>(count), 4);
  for (const StlFacet& f : facets) {
    // Twelve floats, 48 bytes, before the 2-byte attribute.
    for (float v : f.normal) appendFloat(out, v);
    for (float v : f.vertices) appendFloat(out, v);
    appendLittleEndian(out, f.attribute, 2);
  }
  return out;
}

}  // namespace testsupport
