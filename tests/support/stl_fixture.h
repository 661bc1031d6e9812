// Binary STL files made in the test from a small table of facets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct StlFacet {
  std::array<float, 3> normal{};
  std::array<float, 9> vertices{};  // x1 y1 z1 x2 y2 z2 x3 y3 z3
  uint16_t attribute = 0;
};

// The 84-byte head (80 header bytes and the little-endian count) followed by
// one 50-byte record per facet. `count` is written as given, whatever the
// number of records.
std::string stlBytes(int32_t count, const std::vector<StlFacet>& facets,
                     char headerFill = ' ');
inline std::string stlBytes(const std::vector<StlFacet>& facets) {
  return stlBytes(static_cast<int32_t>(facets.size()), facets);
}

}  // namespace testsupport
