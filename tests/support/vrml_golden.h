// Golden text of the output file, written out by hand from the format, for
// the byte-for-byte comparisons of the end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Output lines 1 to 30, each with its CR LF (907 bytes).
std::string goldenHeaderLines();

// The lines joined, each followed by CR LF.
std::string crlfLines(const std::vector<std::string>& lines);

// The offset of the first byte where `a` and `b` differ, or -1.
long firstDifference(const std::string& a, const std::string& b);

}  // namespace testsupport
