#include "host/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "host/code_page_437.h"

namespace host {
namespace {

std::u32string decoded(std::string_view bytes, Utf8Decoder& decoder) {
  std::u32string out;
  for (char b : bytes) {
    if (auto c = decoder.push(static_cast<uint8_t>(b))) out += *c;
  }
  return out;
}

std::u32string decoded(std::string_view bytes) {
  Utf8Decoder decoder;
  return decoded(bytes, decoder);
}

// The well-formed UTF-8 of a scalar value, written out from the standard's
// table, to check the decoder against.
std::string referenceUtf8(char32_t c) {
  auto b = [](unsigned v) { return static_cast<char>(v); };
  if (c < 0x80) return {b(c)};
  if (c < 0x800) return {b(0xC0 | c >> 6), b(0x80 | (c & 0x3F))};
  if (c < 0x10000) return {b(0xE0 | c >> 12), b(0x80 | (c >> 6 & 0x3F)), b(0x80 | (c & 0x3F))};
  return {b(0xF0 | c >> 18), b(0x80 | (c >> 12 & 0x3F)), b(0x80 | (c >> 6 & 0x3F)),
          b(0x80 | (c & 0x3F))};
}

// Every code's glyph in UTF-8 reads back as that glyph, holds no control
// byte, and is the code itself for printable ASCII: so an ASCII transcript
// keeps its bytes and no code can reach a terminal as a control.
TEST(TextEncoding, EveryCodeIsWrittenAsTheUtf8OfItsGlyph) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    std::string utf8;
    appendGlyphUtf8(static_cast<uint8_t>(code), utf8);
    EXPECT_EQ(utf8, referenceUtf8(cp437ToUnicode(static_cast<uint8_t>(code))));
    EXPECT_EQ(decoded(utf8), std::u32string(1, cp437ToUnicode(static_cast<uint8_t>(code))));
    for (char b : utf8) {
      const auto byte = static_cast<uint8_t>(b);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "control byte " << int(byte);
    }
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(utf8, std::string(1, static_cast<char>(code)));
    }
  }
}

TEST(TextEncoding, NamesBecomeTheUtf8OfTheirGlyphs) {
  const struct {
    std::string_view codes;
    std::string_view utf8;
  } cases[] = {
      {"part.stl", "part.stl"},
      {"", ""},
      {"caf\x82.stl", "café.stl"},
      {"\xe0\xe1\xe2.wrl", "αßΓ.wrl"},
      {"\x1b[2J", "←[2J"},
      {"\x01\x7f\xff", "☺⌂\u00A0"},
      // Code 0 shows as a blank, so the name holds a space there; it is not
      // cut short.
      {std::string_view("a\0b", 3), "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(glyphsToUtf8(c.codes), c.utf8) << c.codes;
}

TEST(TextEncoding, EveryScalarValueDecodes) {
  Utf8Decoder decoder;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c == 0xD800) c = 0xE000;  // surrogates are no characters
    const std::string bytes = referenceUtf8(c);
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
      ASSERT_FALSE(decoder.push(static_cast<uint8_t>(bytes[i]))) << std::hex << uint32_t{c};
    }
    const auto last = decoder.push(static_cast<uint8_t>(bytes.back()));
    ASSERT_TRUE(last && *last == c) << std::hex << uint32_t{c};
  }
}

// What is no UTF-8 is dropped, and never takes a good byte with it.
TEST(TextEncoding, BytesThatAreNoUtf8GiveNothing) {
  const struct {
    const char* name;
    std::string_view bytes;
    std::u32string characters;
  } cases[] = {
      {"latin-1 letters", "\xe9t\xe9.", U"t."},
      {"stray continuation bytes", "a\x80\xbf" "b", U"ab"},
      {"cut short by ASCII", "\xe2\x82" "A\xf0\x9f\x98" "\n", U"A\n"},
      {"cut short by a lead byte", "\xe2\x82\xe2\x82\xac", U"€"},
      {"C0 and C1 leads are overlong", "\xc0\xaf\xc1\xbf" "x", U"x"},
      {"overlong three bytes", "\xe0\x80\xaf" "x", U"x"},
      {"overlong four bytes", "\xf0\x80\x80\xaf" "x", U"x"},
      {"surrogate", "\xed\xa0\x80" "x", U"x"},
      {"above U+10FFFF", "\xf4\x90\x80\x80\xf5\x80\xff\xfe" "x", U"x"},
      {"lead at the end", "ok\xc3", U"ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decoded(c.bytes), c.characters);
  }
}

// A character split over two reads is one character; a sequence cut short
// at the end of one read is dropped when the next read does not go on with it.
TEST(TextEncoding, StateCarriesOverFromOneReadToTheNext) {
  Utf8Decoder decoder;
  EXPECT_EQ(decoded("caf\xc3", decoder), U"caf");
  EXPECT_EQ(decoded("\xa9.stl\xe2\x82", decoder), U"é.stl");
  EXPECT_EQ(decoded("\xac\xf0", decoder), U"€");
  EXPECT_EQ(decoded("\r", decoder), U"\r");
}

}  // namespace
}  // namespace host
