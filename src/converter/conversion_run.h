// The conversion run: the dialogue, the reading of the binary STL input and
// the writing of the VRML 1.0 world, one numbered statement after another.
#pragma once

#include <string_view>

namespace converter {

// The author's contact address, shown on the title block and written into
// the output's heading line.
inline constexpr std::string_view kContactAddress = "wendlow@example.com";

// Runs the whole program on the program thread; never returns (it ends in
// the closing prompt, or earlier when the host stops the program).
[[noreturn]] void runConverter();

// Statement 52: the heading text that the output's second line holds.
void setHeadingLine();

// Statements 76 to 151 of the run: reads the facets of the open input
// (file 12) and writes the whole world to the open output (file 13), then
// closes both. Used by runConverter, and by the fuzzer and the benchmark,
// which open the files themselves.
void convertMesh();

}  // namespace converter
