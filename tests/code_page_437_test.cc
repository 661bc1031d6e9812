#include "host/code_page_437.h"

#include <gtest/gtest.h>

#include <optional>

namespace host {
namespace {

struct GlyphCase {
  uint8_t code;
  char32_t unicode;
  char ascii;
};

// One line per kind of code: blank, control pictures, ASCII, DEL, accented
// letters, shades, box lines, Greek, the last code.
const GlyphCase kGlyphCases[] = {
    {0, U' ', ' '},        {1, U'☺', 'o'},   {7, U'•', '*'},   {10, U'◙', '#'},
    {13, U'♪', 'd'},       {27, U'←', '<'},  {31, U'▼', 'v'},  {32, U' ', ' '},
    {65, U'A', 'A'},       {126, U'~', '~'}, {127, U'⌂', '^'}, {128, U'Ç', 'C'},
    {130, U'é', 'e'},      {158, U'₧', 'P'}, {176, U'░', '#'}, {179, U'│', '|'},
    {196, U'─', '-'},      {205, U'═', '='}, {218, U'┌', '+'}, {219, U'█', '#'},
    {224, U'α', 'a'},      {225, U'ß', 'B'}, {230, U'µ', 'u'}, {254, U'■', '#'},
    {255, U'\u00A0', ' '},
};

TEST(CodePage437, GlyphsAndAsciiStandIns) {
  for (const GlyphCase& c : kGlyphCases) {
    EXPECT_EQ(cp437ToUnicode(c.code), c.unicode) << "code " << int(c.code);
    EXPECT_EQ(cp437ToAscii(c.code), c.ascii) << "code " << int(c.code);
  }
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
