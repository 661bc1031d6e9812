// Code page 437: the glyphs with which the text screen shows its codes, and
// the way back from a typed character to a code.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

// The Unicode character that shows `code`. Every code has a visible glyph,
// control codes included, so no code ever reaches a terminal as a control;
// 0 shows as a space.
char32_t cp437ToUnicode(uint8_t code);

// A printable ASCII stand-in for `code`, for a terminal without Unicode.
char cp437ToAscii(uint8_t code);

// The code of a typed character: ASCII and the control characters as
// themselves, any other character through its glyph among codes 128 to 255;
// nothing when it has none there.
std::optional<uint8_t> unicodeToCp437(char32_t c);

// True for a combining mark (an accent that follows its letter, as
// decomposed text such as e + U+0301 sends it).
bool isCombiningMark(char32_t c);

// The code of the letter that `code` becomes with the combining mark `mark`
// (e and U+0301 give é); nothing when the code page has no such letter.
std::optional<uint8_t> composeWithMark(uint8_t code, char32_t mark);

}  // namespace host
