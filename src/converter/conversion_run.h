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

}  // namespace converter
