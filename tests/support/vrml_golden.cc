/*
 * Builds the expected output bytes for the end-to-end comparisons: the fixed 30-line header joined
 * with CR LF, and a helper that finds the first offset where two outputs part. Tests compare the
 * whole produced file against text built from these pieces and report firstDifference when they
 * disagree.
 */
#include "support/vrml_golden.h"

#include <algorithm>

namespace testsupport {

// Every line, the last one included, gets its CR LF; an empty list gives an empty string.
std::string crlfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string goldenHeaderLines() {
  std::string heading = "# Software by Wendlow wendlow@example.com     : STL to VRML 1.0 ";
  // resize pads the heading with spaces to exactly 80 bytes (or cuts it, if longer), so its output
  // line is 82 bytes with the CR LF.
  heading.resize(80, ' ');
  return crlfLines({
      "#VRML V1.0 ascii",
      heading,
      "Separator {",
      "                MaterialBinding {",
      "                    value OVERALL",
      "                 }",
      "                Material {",
      "                    ambientColor [ ",
      "                         0.5 0.5 0.5,",
      "                    ] ",
      "                    diffuseColor [ ",
      "                         0.0 0.0 0.3,",
      "                    ] ",
      "                    specularColor [ ",
      "                         0.0 0.9 0.9,",
      "                    ] ",
      "                    emissiveColor [ ",
      "                         0.000 0.000 0.000,",
      "                    ] ",
      "                    shininess [ ",
      "                         0.000,",
      "                    ] ",
      "                    transparency [ ",
      "                         0.000,",
      "                    ] ",
      "                 }",
      "  ShapeHints {",
      "       creaseAngle 0.7 ",
      "  }",
      "  Coordinate3 {",
  });
}

// Scans only the common prefix. If that matches, equal sizes give -1 and unequal sizes give the
// shorter length, the first offset one side lacks: "abc" against "abcd" gives 3, "abc" against
// "abd" gives 2.
long firstDifference(const std::string& a, const std::string& b) {
  const auto n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace testsupport
