// The ways between the screen's code page 437 codes and the UTF-8 that the
// system speaks: for the transcript, for typed input and for file names.
#pragma once

#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Appends the UTF-8 of the glyph that shows `code`: the byte itself for
// printable ASCII, and never a control byte (0 shows as a space).
void appendGlyphUtf8(uint8_t code, std::string& out);

// Appends the UTF-8 of `c`, as it may reach a user's terminal: a control
// character (C0, DEL, C1) or input that was no text becomes U+FFFD.
void appendShownUtf8(char32_t c, std::string& out);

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
  bool midSequence() const { return awaited_ > 0; }
  // How many times bytes have been dropped as no UTF-8.
  uint32_t drops() const { return drops_; }

 private:
  uint32_t drops_ = 0;
  char32_t partial_ = 0;
  int awaited_ = 0;  // continuation bytes still to come
  // The range of the next continuation byte, which keeps out overlong forms,
  // surrogates and values above U+10FFFF at their second byte.
  uint8_t lowest_ = 0x80;
  uint8_t highest_ = 0xBF;
};

// The character type from the environment, with one exception: the C and
// POSIX locales (containers, cron, `env -i`) are taken as C.UTF-8, since
// nothing that sends those programs text today sends anything but UTF-8.
// Call once, before any console starts.
void adoptCharacterLocale();

// Typed input in the encoding of the character locale, one byte at a time:
// the strict UTF-8 decoder in a UTF-8 locale, the C library's in others.
class InputDecoder {
 public:
  InputDecoder();  // for the current character locale

  struct Decoded {
    // Bytes up to this one were no text and are dropped; `character` is what
    // this byte completes, if anything.
    bool lost = false;
    std::optional<char32_t> character;
  };
  Decoded push(uint8_t byte);
  // True while a character has begun and not ended.
  bool midCharacter() const;

 private:
  Decoded pushLocale(uint8_t byte);

  bool utf8_;
  Utf8Decoder utf8Decoder_;
  std::mbstate_t state_{};
  bool midLocaleCharacter_ = false;
};

}  // namespace host
