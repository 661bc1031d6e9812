// The ways between the screen's code page 437 codes and the UTF-8 that the
// system speaks: for the transcript, for typed input and for file names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Appends the UTF-8 of the glyph that shows `code`: the byte itself for
// printable ASCII, and never a control byte (0 shows as a space).
void appendGlyphUtf8(uint8_t code, std::string& out);

// A name as the system gets it: the UTF-8 of the glyphs that show its codes.
std::string glyphsToUtf8(std::string_view codes);

// Reads UTF-8 one byte at a time, so a character may arrive split over any
// number of reads. Bytes that are no UTF-8 (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, anything above
// U+10FFFF) give nothing; the byte that breaks a sequence is read afresh, so
// a broken character never takes the next one with it.
class Utf8Decoder {
 public:
  // The character that `byte` completes, if any.
  std::optional<char32_t> push(uint8_t byte);

 private:
  char32_t partial_ = 0;
  int awaited_ = 0;  // continuation bytes still to come
  // The range of the next continuation byte, which keeps out overlong forms,
  // surrogates and values above U+10FFFF at their second byte.
  uint8_t lowest_ = 0x80;
  uint8_t highest_ = 0xBF;
};

}  // namespace host
