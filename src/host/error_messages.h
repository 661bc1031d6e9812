// The messages of the runtime error codes, as the error boxes show them.
#pragma once

#include <cstdint>

namespace host {

// The message of `code`, or null when the table has none (the box then
// says "Unprintable error").
const char* errorMessage(int32_t code);

}  // namespace host
