#include "host/code_page_437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/text_encoding.h"

namespace host {
namespace {

// glibc's own converter: the UTF-8 it gives for one code page 437 byte.
class Cp437ToUtf8 {
 public:
  Cp437ToUtf8() : cd_(iconv_open("UTF-8", "CP437")) {}
  ~Cp437ToUtf8() {
    if (ready()) iconv_close(cd_);
  }
  Cp437ToUtf8(const Cp437ToUtf8&) = delete;
  Cp437ToUtf8& operator=(const Cp437ToUtf8&) = delete;

  bool ready() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::string operator()(uint8_t code) {
    char in[1] = {static_cast<char>(code)};
    char out[8];
    char* inAt = in;
    char* outAt = out;
    size_t inLeft = sizeof in, outLeft = sizeof out;
    if (iconv(cd_, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1)) return {};
    return std::string(out, outAt);
  }

 private:
  iconv_t cd_;
};

std::u32string decodedUtf8(std::string_view bytes) {
  Utf8Decoder decoder;
  std::u32string out;
  for (char b : bytes) {
    if (auto c = decoder.push(static_cast<uint8_t>(b))) out += *c;
  }
  return out;
}

// The pictures that the PC's character generator drew for codes 1 to 31.
constexpr std::u32string_view kControlPictures = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
static_assert(kControlPictures.size() == 31);

// The whole table against sources of its own: the standard pictures for the
// control codes, ASCII itself, and glibc's CP437 for the upper half. Code 0
// is a blank cell, shown as a space, as U+0000 is no glyph.
TEST(CodePage437, EveryCodeShowsTheStandardGlyph) {
  Cp437ToUtf8 glibc;
  ASSERT_TRUE(glibc.ready()) << "glibc has no CP437 converter here";
  for (int code = 0; code < 256; ++code) {
    std::u32string expected;
    if (code == 0) {
      expected = U" ";
    } else if (code < 32) {
      expected = kControlPictures.substr(code - 1, 1);
    } else if (code == 127) {
      expected = U"⌂";
    } else if (code < 127) {
      expected = std::u32string(1, static_cast<char32_t>(code));
    } else {
      expected = decodedUtf8(glibc(static_cast<uint8_t>(code)));
    }
    ASSERT_EQ(expected.size(), 1u) << "code " << code;
    EXPECT_EQ(cp437ToUnicode(static_cast<uint8_t>(code)), expected[0]) << "code " << code;
  }
}

// One line per kind of code: blank, control pictures, ASCII, DEL, accented
// letters, shades, box lines, Greek, the last code.
TEST(CodePage437, AsciiStandIns) {
  const struct {
    uint8_t code;
    char ascii;
  } cases[] = {
      {0, ' '},   {1, 'o'},   {7, '*'},   {10, '#'},  {13, 'd'},  {27, '<'},  {31, 'v'},
      {32, ' '},  {65, 'A'},  {126, '~'}, {127, '^'}, {128, 'C'}, {130, 'e'}, {158, 'P'},
      {176, '#'}, {179, '|'}, {196, '-'}, {205, '='}, {218, '+'}, {219, '#'}, {224, 'a'},
      {225, 'B'}, {230, 'u'}, {254, '#'}, {255, ' '},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437ToAscii(c.code), c.ascii) << "code " << int(c.code);
}

// Every code of the upper half has a glyph of its own, so a typed glyph
// gives back its code; a duplicate or a slip in the table breaks this. The
// pictures of the control codes type nothing: "♪" must not end the line.
TEST(CodePage437, EveryUpperGlyphTypesBackAsItsCode) {
  for (int code = 1; code < 256; ++code) {
    const bool picture = code < 32 || code == 127;
    const std::optional<uint8_t> typed = unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(code)));
    if (picture) {
      EXPECT_EQ(typed, std::nullopt) << "code " << code;
    } else {
      EXPECT_EQ(typed, code) << "code " << code;
    }
  }
}

TEST(CodePage437, AsciiStandInsArePrintable) {
  for (int code = 0; code < 256; ++code) {
    const char c = cp437ToAscii(static_cast<uint8_t>(code));
    EXPECT_TRUE(c >= 32 && c <= 126) << "code " << code;
  }
}

TEST(CodePage437, TypedCharacters) {
  EXPECT_EQ(unicodeToCp437(U'\x1B'), 27) << "a typed control is its own code";
  EXPECT_EQ(unicodeToCp437(U'\x7F'), 127);
  EXPECT_EQ(unicodeToCp437(U'a'), 'a');
  EXPECT_EQ(unicodeToCp437(U'ÿ'), 152);
  EXPECT_EQ(unicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(unicodeToCp437(U'õ'), std::nullopt);
  EXPECT_EQ(unicodeToCp437(U'\x85'), std::nullopt) << "C1 controls have no glyph";
}

}  // namespace
}  // namespace host
