#include "host/terminal_view.h"

#include <gtest/gtest.h>

#include <ostream>

namespace host {
namespace {

struct ViewCase {
  const char* name;
  TerminalSize terminal;
  Position cursor;
  bool typing;
  TerminalView expected;
};

const ViewCase kViewCases[] = {
    // The full screen, and more: the screen at the top left, whatever the cursor.
    {"FullSize", {25, 80}, {11, 40}, true, {1, 1, 25, 80}},
    {"FullSizeClosingPrompt", {25, 80}, {25, 26}, false, {1, 1, 25, 80}},
    {"Larger", {50, 132}, {25, 80}, true, {1, 1, 25, 80}},
    // 80x24: rows 1 to 24 while the dialogue runs; the closing prompt's row
    // brings the view down by one.
    {"OneRowShortDialogue", {24, 80}, {24, 3}, true, {1, 1, 24, 80}},
    {"OneRowShortClosingPrompt", {24, 80}, {25, 26}, false, {2, 1, 24, 80}},
    // 60x15: the cursor's row is the view's last once it lies below.
    {"SmallAboveItsLastRow", {15, 60}, {11, 3}, true, {1, 1, 15, 60}},
    {"SmallOnItsLastRow", {15, 60}, {15, 3}, true, {1, 1, 15, 60}},
    {"SmallBelowItsLastRow", {15, 60}, {16, 3}, true, {2, 1, 15, 60}},
    {"SmallClosingPrompt", {15, 60}, {25, 26}, false, {11, 1, 15, 60}},
    // Columns follow the cursor only while a name is typed.
    {"TypingInItsLastColumn", {15, 60}, {11, 60}, true, {1, 1, 15, 60}},
    {"TypingBeyondItsLastColumn", {15, 60}, {11, 61}, true, {1, 2, 15, 60}},
    {"TypingInScreenColumn80", {15, 60}, {13, 80}, true, {1, 21, 15, 60}},
    {"PrintingBeyondItsLastColumn", {15, 60}, {11, 70}, false, {1, 1, 15, 60}},
    {"TypingBelowAndBeyond", {10, 40}, {25, 80}, true, {16, 41, 10, 40}},
    // A terminal of no size shows nothing and never divides by it.
    {"NoSize", {0, 0}, {25, 80}, true, {1, 1, 0, 0}},
    {"OneCell", {1, 1}, {25, 80}, true, {25, 80, 1, 1}},
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class TerminalViewOf : public ::testing::TestWithParam<ViewCase> {};

TEST_P(TerminalViewOf, KeepsTheCursorInView) {
  const ViewCase& c = GetParam();
  const TerminalView v = terminalView(c.terminal, c.cursor, c.typing);
  EXPECT_EQ(v.top, c.expected.top);
  EXPECT_EQ(v.left, c.expected.left);
  EXPECT_EQ(v.rows, c.expected.rows);
  EXPECT_EQ(v.columns, c.expected.columns);
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalViewOf, ::testing::ValuesIn(kViewCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BoxCase {
  const char* name;
  TerminalSize terminal;
  int textLines;
  int widest;
  BoxFrame expected;  // top, left, height, width, lines
};

// The error box of a missing output folder: "Unhandled Error #76" over
// three lines, 19 columns at the widest; and a text too big for any terminal.
const BoxCase kBoxCases[] = {
    {"FullSize", {25, 80}, 3, 19, {8, 28, 9, 23, 3}},
    {"CentredOnTheScreenNotALargerTerminal", {50, 132}, 3, 19, {8, 28, 9, 23, 3}},
    {"Small", {15, 60}, 3, 19, {3, 18, 9, 23, 3}},
    {"TallTextCutToTheScreen", {25, 80}, 40, 19, {0, 28, 25, 23, 19}},
    {"TallTextCutToASmallTerminal", {15, 60}, 40, 19, {0, 18, 15, 23, 9}},
    {"WideTextCutToTheScreen", {25, 80}, 1, 200, {9, 1, 7, 78, 1}},
    {"WideTextCutToASmallTerminal", {15, 60}, 1, 200, {4, 1, 7, 58, 1}},
    // Too small for the frame: the text goes, the box starts at the corner.
    {"TooSmall", {4, 10}, 3, 19, {0, 1, 6, 8, 0}},
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class BoxFrameOf : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxFrameOf, FitsWhatTheTerminalShows) {
  const BoxCase& c = GetParam();
  const BoxFrame b = boxFrame(c.terminal, c.textLines, c.widest);
  EXPECT_EQ(b.top, c.expected.top);
  EXPECT_EQ(b.left, c.expected.left);
  EXPECT_EQ(b.height, c.expected.height);
  EXPECT_EQ(b.width, c.expected.width);
  EXPECT_EQ(b.lines, c.expected.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxFrameOf, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host
