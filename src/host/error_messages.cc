/*
 * Looks up the message for a runtime error code by binary search over a table kept sorted by code,
 * which a compile-time check enforces; a code not in the table yields null.
 */
#include "host/error_messages.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace host {
namespace {

// One row of the table; the rows' ascending order of code is what the lookup relies on.
struct Entry {
  int32_t code;
  const char* message;
};

// Sorted by code. Many of these cannot arise in this program; the table is
// the runtime's whole table so that any code gets its usual message.
constexpr Entry kMessages[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {258, "Invalid handle"},
};

// A table out of order would make the binary search miss entries without any error, so an entry
// added out of place stops the build instead.
static_assert(std::is_sorted(std::begin(kMessages), std::end(kMessages),
                             [](const Entry& a, const Entry& b) { return a.code < b.code; }));

}  // namespace

const char* errorMessage(int32_t code) {
  // Finds the first entry whose code is not below the one asked for: for 15, which has no entry,
  // it lands on the entry for 16.
  auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                             [](const Entry& e, int32_t c) { return e.code < c; });
  // Then 16 differs from 15, so null; gaps such as 21 to 23, negative codes and anything above 258
  // all give null, which callers must handle.
  if (it == std::end(kMessages) || it->code != code) return nullptr;
  // A pointer to a string literal, valid for the whole run and not to be freed.
  return it->message;
}

}  // namespace host
