// The text and number operations that the converter's statements use.
//
// Positions count from 1. Truth values are -1 (holds) and 0 (does not), so
// that "or" and "and" can combine them bit by bit. Errors are raised through
// run control and reported by the next per-statement check.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

// The bytes from `start` to `start + length - 1`, cut at the end of `text`.
// Empty when `start` lies beyond the end or `length` is below 1; a `start`
// below 1 counts from 1 and shortens the length by the positions it lacks.
std::string substring(std::string_view text, int32_t start, int32_t length);

// Overwrites up to `length` bytes of `target` from `start` on with the first
// bytes of `source`. Nothing happens when `start` lies beyond the end; a
// `start` below 1 counts as in `substring`.
void replaceSubstring(std::span<char> target, int32_t start, int32_t length,
                      std::string_view source);

// Remove trailing or leading spaces (code 32) only; tabs and zero bytes stay.
std::string trimRight(std::string_view text);
std::string trimLeft(std::string_view text);

// The code (0..255) of the first byte. An empty text raises 5 and gives 0.
int32_t firstCharCode(std::string_view text);

std::string concatStrings(std::string_view first, std::string_view second);

// Equal means the same length and the same bytes. -1 or 0.
int16_t stringsEqual(std::string_view a, std::string_view b);
int16_t stringsDiffer(std::string_view a, std::string_view b);

// The number at the start of `text`. Spaces and tabs are skipped before it,
// and between the characters of a decimal number. "&H" / "&O" give a
// hexadecimal or octal 64-bit two's-complement integer (more digits than fit
// raise 6 and give 0; "&" with anything else gives 0). Otherwise a sign,
// digits with at most one ".", and an exponent after E, e, D or d; reading
// stops at the first character that does not fit. The decimal value is
// rounded once to the 64-bit significand of long double.
long double textToNumber(std::string_view text);

// False, after raising 9, when `index` lies outside lowerBound..upperBound;
// the caller then neither reads nor writes the element.
bool checkSubscript(int32_t index, int32_t lowerBound, int32_t upperBound);

// The nearest integer, ties to even. `value` must lie within int32 range.
int32_t roundSingleToInt(float value);

}  // namespace host
