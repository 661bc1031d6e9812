// The converter on a real terminal: the binary runs in an 80x25 tmux pane,
// keys go in as a user types them, and the captured pane is the screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/stl_fixture.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using testsupport::fileExists;
using testsupport::PaneCursor;
using testsupport::TempDir;
using testsupport::TmuxOptions;
using testsupport::TmuxSession;

// The pane trims trailing spaces, so " " rows read as empty.
const std::string kInputPrompt = " ENTER STL (.STL) file:";
const std::string kOutputPrompt = " ENTER Virtual Reality Modeling Language (.WRL) file (output):";
const std::vector<std::string> kTitleRows = {
    "",
    "Software by Wendlow ",  // and the contact address
    "Input files and output files must be 8 character prefix and",
    "3 character suffix (DOS standard).",
    " Beta software use at your own risk.",
    "",
    " STL to Virtual Reality Modeling Language (WRL) 1.0 Utility",
    "",
    "",
    kInputPrompt,
};

void expectTitleBlock(const std::vector<std::string>& rows) {
  for (size_t i = 0; i < kTitleRows.size(); ++i) {
    if (i == 1) {
      EXPECT_EQ(rows[i].rfind(kTitleRows[i], 0), 0u) << "row 2: " << rows[i];
    } else {
      EXPECT_EQ(rows[i], kTitleRows[i]) << "row " << i + 1;
    }
  }
}

std::string oneFacetStl() {
  testsupport::StlFacet f;
  f.normal = {0, 0, 1};
  f.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  return testsupport::stlBytes({f});
}

// The facet's second point as the output writes it.
const std::string kOneFacetPoint = " 1  0  0 ";

// A path of exactly `length` characters inside `dir`, made of folders that
// exist and a file name ending in ".stl" (folders of 100 characters keep
// every name within the system's limit).
std::string pathOfLength(const TempDir& dir, size_t length) {
  std::string path = dir.path();
  while (length - path.size() > 110) {
    path += "/" + std::string(100, 'd');
    std::filesystem::create_directory(path);
  }
  path += "/";
  path += std::string(length - path.size() - 4, 'f') + ".stl";
  return path;
}

class ConsoleTerminal : public ::testing::Test {
 public:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  // Waits for the first line input: its prompt, "? " and the cursor after it.
  static void reachInputPrompt(const TmuxSession& s) {
    ASSERT_TRUE(s.waitForRow(10, kInputPrompt)) << s.describe();
    ASSERT_TRUE(TmuxSession::waitFor([&] { return s.cursor() == PaneCursor{11, 3, true}; }))
        << s.describe();
  }

  static void enterNames(TmuxSession& s, const std::string& input, const std::string& output) {
    reachInputPrompt(s);
    ASSERT_TRUE(s.typeText(input)) << s.describe();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitForRow(12, kOutputPrompt)) << s.describe();
    ASSERT_TRUE(s.typeText(output)) << s.describe();
    s.sendKeys({"Enter"});
  }
};

TEST_F(ConsoleTerminal, NormalRunShowsTheDialogueAndEndsAtTheClosingPrompt) {
  TempDir dir;
  const std::string input = dir.file("in.stl");
  const std::string output = dir.file("out.wrl");
  testsupport::writeFile(input, oneFacetStl());
  const std::string echo = " " + input + " > " + output;
  ASSERT_LE(echo.size(), 80u) << "the echo must fit one row for the layout below";

  TmuxSession s;
  reachInputPrompt(s);
  EXPECT_TRUE(TmuxSession::waitFor([&] { return s.title() == "Untitled"; })) << s.title();
  ASSERT_NO_FATAL_FAILURE(enterNames(s, input, output));
  ASSERT_TRUE(s.waitForRow(25, "Press any key to continue")) << s.describe();

  const std::vector<std::string> rows = s.capture();
  expectTitleBlock(rows);
  const std::vector<std::string> dialogue = {
      "? " + input, kOutputPrompt, "? " + output, "", "", echo, "", " Done!",
      "", "", "", "", "", "", "Press any key to continue"};
  for (size_t i = 0; i < dialogue.size(); ++i) EXPECT_EQ(rows[10 + i], dialogue[i]) << "row " << 11 + i;
  EXPECT_FALSE(s.cursor().visible) << "the cursor shows only during a line input";

  s.sendKeys({"x"});
  EXPECT_EQ(s.waitForExit(), 0) << s.describe();
  EXPECT_EQ(testsupport::readFile(output).rfind("#VRML V1.0 ascii", 0), 0u);
  EXPECT_EQ(s.title(), TmuxOptions().title) << "the user's title comes back";
}

// Names typed with letters of the code page open and create the files of
// those names in UTF-8, the way the user sees them on the screen.
TEST_F(ConsoleTerminal, NonAsciiNamesReachTheFilesTheScreenShows) {
  TempDir dir;
  const std::string input = dir.file("café.stl");
  const std::string output = dir.file("Ωµ ñ.wrl");
  testsupport::writeFile(input, oneFacetStl());
  TmuxSession s;
  ASSERT_NO_FATAL_FAILURE(enterNames(s, input, output));
  ASSERT_TRUE(s.waitForRow(25, "Press any key to continue")) << s.describe();
  EXPECT_EQ(s.row(16), " " + input + " > " + output) << s.describe();
  s.sendKeys({"x"});
  EXPECT_EQ(s.waitForExit(), 0) << s.describe();
  EXPECT_NE(testsupport::readFile(output).find(kOneFacetPoint), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2)
      << "no file under another spelling of either name";
}

// Each key, as the line input gets it, shows in the name's row; the Enter at
// the end makes the row final before it is read. A character that no name
// can hold rings the terminal's bell, and nothing else does.
struct TypedCase {
  const char* name;
  std::vector<std::string> keys;  // tmux key names
  std::string row11;              // "? " and the name as the screen shows it
  bool bell = false;
};

const TypedCase kTypedCases[] = {
    {"Backspace", {"a", "b", "c", "BSpace"}, "? ab"},
    {"CtrlHIsBackspace", {"a", "b", "C-h"}, "? a"},
    {"TabToTheNextMultipleOf8", {"a", "Tab", "b"}, "? a       b"},
    {"ArrowsAddNothing", {"a", "Up", "Down", "Left", "Right", "b"}, "? ab"},
    {"EditingAndFunctionKeysAddNothing",
     {"a", "Home", "End", "IC", "DC", "PPage", "NPage", "F1", "F12", "BTab", "b"},
     "? ab"},
    {"CtrlJIsIgnored", {"a", "C-j", "b"}, "? ab"},
    {"AltLetterIsAKeyWithoutACharacter", {"a", "M-x", "b"}, "? ab"},
    {"EscShowsItsGlyph", {"a", "Escape"}, "? a←"},
    {"CtrlLettersShowTheirGlyphs", {"C-a", "C-z"}, "? ☺→"},
    {"CodePageCharactersKeepTheirGlyphs", {"é", "Ç", "░", "ß", "π", "Σ", "b"}, "? éÇ░ßπΣb"},
    {"CharactersOutsideTheCodePageRingTheBell", {"a", "€", "b"}, "? ab", true},
    {"GreekOutsideTheCodePageRingsTheBell", {"a", "λ", "κ", "b"}, "? ab", true},
    {"PicturesOfControlCodesRingTheBell", {"a", "♪", "○", "•", "◘", "b"}, "? ab", true},
    {"PauseThenAKeyThatOnlyResumes", {"a", "C-s", "b", "c"}, "? ac"},
    // Any key is a key press, even one that no name can hold.
    {"PauseThenAKeyWithoutACodeResumes", {"a", "C-s", "€", "c"}, "? ac"},
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class TypedKeys : public ConsoleTerminal, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedKeys, ShowInTheNameRow) {
  const TypedCase& c = GetParam();
  TmuxSession s;
  reachInputPrompt(s);
  s.sendKeys(c.keys);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitForRow(12, kOutputPrompt)) << s.describe();
  EXPECT_EQ(s.row(11), c.row11) << s.describe();
  EXPECT_EQ(s.bellRung(), c.bell);
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedKeys, ::testing::ValuesIn(kTypedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What terminals send for the keys without a character, whether or not the
// terminfo entry lists it, is one key that adds nothing; the keypad in
// application mode gives its caps' characters, keypad Enter enters the name.
struct SequenceCase {
  const char* term;
};

const SequenceCase kSequenceCases[] = {
    {"xterm-256color"}, {"screen-256color"}, {"tmux-256color"}, {"linux"}, {"rxvt-unicode"},
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.term; }

class TerminalSequences : public ConsoleTerminal,
                          public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(TerminalSequences, AddNothingToAName) {
  TmuxOptions options;
  options.environment.push_back(std::string("TERM=") + GetParam().term);
  TmuxSession s(options);
  reachInputPrompt(s);
  s.sendKeys({"a"});
  // Home, End, Delete, Page Up, arrows and F keys of xterm, VTE, tmux, screen,
  // the Linux console and rxvt, with Shift, Ctrl and Alt, and one unknown.
  s.sendBytes("\x1b[1~\x1b[4~\x1b[H\x1bOH\x1b[1;2H\x1b[1;5D\x1b[3~\x1b[5;3~\x1b[[A\x1bOP"
              "\x1b[15;2~\x1b[2$\x1b[7^\x1bOd\x1b\x1b[A\x1b[1;6F\x1b[200~");
  s.sendKeys({"b"});
  s.sendBytes("\x1bOq\x1bOk\x1bOm\x1bOj\x1bOo\x1bOn\x1bOp\x1bOy\x1bOM");  // keypad ... Enter
  ASSERT_TRUE(s.waitForRow(12, kOutputPrompt)) << s.describe();
  EXPECT_EQ(s.row(11), "? ab1+-*/.09") << s.describe();
  EXPECT_FALSE(s.bellRung());
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalSequences, ::testing::ValuesIn(kSequenceCases),
                         [](const auto& info) {
                           std::string name = info.param.term;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Esc then a character beyond ASCII at once is Esc and that character.
TEST_F(ConsoleTerminal, EscBeforeACharacterBeyondAsciiKeepsBoth) {
  TmuxSession s;
  reachInputPrompt(s);
  s.sendBytes("\x1b\xe2\x89\xa4");  // Esc, U+2264
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitForRow(12, kOutputPrompt)) << s.describe();
  EXPECT_EQ(s.row(11), "? ←≤");
}

// With no locale at all (env -i), the terminal is read as UTF-8: é is one
// letter, € is refused with the bell.
TEST_F(ConsoleTerminal, TheCLocaleReadsUtf8) {
  TempDir dir;
  const std::string input = dir.file("café.stl");
  const std::string output = dir.file("sortie-é.wrl");
  testsupport::writeFile(input, oneFacetStl());
  TmuxOptions options;
  options.environment = {"-i", "TERM=xterm-256color"};
  TmuxSession s(options);
  reachInputPrompt(s);
  s.sendKeys({"€"});
  ASSERT_TRUE(TmuxSession::waitFor([&] { return s.bellRung(); })) << s.describe();
  ASSERT_TRUE(s.typeText(input)) << s.describe();
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitForRow(12, kOutputPrompt)) << s.describe();
  ASSERT_TRUE(s.typeText(output)) << s.describe();
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitForRow(25, "Press any key to continue")) << s.describe();
  EXPECT_EQ(s.row(16), " " + input + " > " + output) << s.describe();
  s.sendKeys({"x"});
  EXPECT_EQ(s.waitForExit(), 0) << s.describe();
  EXPECT_NE(testsupport::readFile(output).find(kOneFacetPoint), std::string::npos);
}

// A letter and its combining accent are the composed letter, whether they
// come in one read or the accent follows later.
TEST_F(ConsoleTerminal, DecomposedLettersOpenTheComposedNames) {
  TempDir dir;
  const std::string input = dir.file("café.stl");
  const std::string output = dir.file("né.wrl");
  testsupport::writeFile(input, oneFacetStl());
  TmuxSession s;
  reachInputPrompt(s);
  s.sendText(dir.file("cafe\xcc\x81.stl"));
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitForRow(12, kOutputPrompt)) << s.describe();
  ASSERT_TRUE(s.typeText(dir.file("ne"))) << s.describe();
  s.sendText("\xcc\x81");
  ASSERT_TRUE(TmuxSession::waitFor([&] { return s.row(13).find("né") != std::string::npos; }))
      << s.describe();
  s.sendText(".wrl\r");
  ASSERT_TRUE(s.waitForRow(25, "Press any key to continue")) << s.describe();
  EXPECT_FALSE(s.bellRung());
  // A key whose character has no code ends the wait like any other.
  s.sendKeys({"€"});
  EXPECT_EQ(s.waitForExit(), 0) << s.describe();
  EXPECT_NE(testsupport::readFile(output).find(kOneFacetPoint), std::string::npos);
}

// Typed control codes and codes above 127 reach the terminal only as glyphs:
// the screen around them and the cursor stay as they were. Without UTF-8 the
// glyphs are ASCII look-alikes.
struct GlyphCase {
  const char* name;
  std::vector<std::string> environment;
  std::string row11;
  int cursorColumn;  // one code per character, or per byte without UTF-8
};

const GlyphCase kGlyphCases[] = {
    {"Utf8", {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"}, "? a←Ç", 6},
    // The C locale is taken as UTF-8, as the terminal most likely speaks it.
    {"CLocale", {"LANG=C", "LC_ALL=C"}, "? a←Ç", 6},
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }

class Glyphs : public ConsoleTerminal, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(Glyphs, NeverReachTheTerminalRaw) {
  const GlyphCase& c = GetParam();
  TmuxOptions options;
  options.environment = c.environment;
  TmuxSession s(options);
  reachInputPrompt(s);
  s.sendKeys({"a", "Escape"});
  ASSERT_TRUE(TmuxSession::waitFor([&] { return s.cursor().column == 5; })) << s.describe();
  s.sendKeys({"Ç"});
  ASSERT_TRUE(TmuxSession::waitFor([&] { return s.row(11) == c.row11; })) << s.describe();

  const std::vector<std::string> rows = s.capture();
  expectTitleBlock(rows);
  for (int r = 12; r <= 25; ++r) EXPECT_EQ(rows[r - 1], "") << "row " << r;
  EXPECT_EQ(s.cursor(), (PaneCursor{11, c.cursorColumn, true})) << s.describe();
}

INSTANTIATE_TEST_SUITE_P(Locales, Glyphs, ::testing::ValuesIn(kGlyphCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The error box for an output in a folder that does not exist, and the keys
// that answer it. Yes goes on to the first write, which fails in its turn.
struct BoxCase {
  const char* name;
  std::vector<std::string> keys;
  bool yes;
};

const BoxCase kBoxCases[] = {
    {"EnterTakesYesAtFirst", {"Enter"}, true},
    {"LowerY", {"y"}, true},
    {"UpperY", {"Y"}, true},
    {"LowerN", {"n"}, false},
    {"UpperN", {"N"}, false},
    {"RightMovesToNo", {"Right", "Enter"}, false},
    {"TabMovesToNo", {"Tab", "Enter"}, false},
    {"LeftAfterRightBackToYes", {"Right", "Left", "Enter"}, true},
    {"OtherKeysDoNothing", {"x", "1", "Space", "F1", "Enter"}, true},
    {"CtrlCAnswersNo", {"C-c"}, false},
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class ErrorBox : public ConsoleTerminal, public ::testing::WithParamInterface<BoxCase> {};

// Runs to the box for an output in a missing folder and checks what it shows.
void reachFirstBox(TmuxSession& s, const TempDir& dir, const std::string& output) {
  testsupport::writeFile(dir.file("in.stl"), oneFacetStl());
  ASSERT_NO_FATAL_FAILURE(ConsoleTerminal::enterNames(s, dir.file("in.stl"), output));
  ASSERT_TRUE(s.waitForText("Unhandled Error #76")) << s.describe();
  const std::vector<std::string> rows = s.capture();
  std::string screen;
  for (const std::string& r : rows) screen += r + "\n";
  for (const char* text : {"Line:72", "Path not found", "Continue?", "[ Yes ]", " No "}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << s.describe();
  }
  // Drawn over the screen, which stays behind it.
  EXPECT_EQ(rows[2], kTitleRows[2]);
  EXPECT_FALSE(s.cursor().visible);
}

TEST_P(ErrorBox, AnswersAsTheKeysSay) {
  const BoxCase& c = GetParam();
  TempDir dir;
  const std::string output = dir.file("missing/out.wrl");
  TmuxSession s;
  ASSERT_NO_FATAL_FAILURE(reachFirstBox(s, dir, output));

  s.sendKeys(c.keys);
  if (c.yes) {
    ASSERT_TRUE(s.waitForText("Unhandled Error #52")) << s.describe();
    EXPECT_TRUE(s.waitForText("Line:83")) << s.describe();
    s.sendKeys({"n"});
  }
  // No ends at once: no closing prompt waits for a key. A box was shown, so
  // the run failed.
  EXPECT_EQ(s.waitForExit(), 1) << s.describe();
  EXPECT_FALSE(fileExists(output));
  EXPECT_EQ(s.title(), TmuxOptions().title);
}

// A long path pasted with its line end, then the output name: no key is
// lost and the pasted Enter ends the name. The line editor cuts a name past
// 255 characters, as it cuts one typed key by key. The plain console reads
// the same bytes from a pipe.
enum class Source { kTmuxPaste, kOneBurstOfKeys, kPipe };

struct PasteCase {
  const char* name;
  Source source;
  size_t pastedLength;
};

const PasteCase kPasteCases[] = {
    {"Pasted200", Source::kTmuxPaste, 200},     {"Pasted300", Source::kTmuxPaste, 300},
    {"OneBurst200", Source::kOneBurstOfKeys, 200}, {"OneBurst300", Source::kOneBurstOfKeys, 300},
    {"Piped200", Source::kPipe, 200},           {"Piped300", Source::kPipe, 300},
};

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class PastedNames : public ConsoleTerminal, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PastedNames, ArriveWholeUpTo255Characters) {
  const PasteCase& c = GetParam();
  TempDir dir;
  const std::string input = pathOfLength(dir, std::min<size_t>(c.pastedLength, 255));
  testsupport::writeFile(input, oneFacetStl());
  const std::string pasted = input + std::string(c.pastedLength - input.size(), 'x');
  const std::string output = dir.file("out.wrl");

  if (c.source == Source::kPipe) {
    const testsupport::RunResult r = testsupport::runBinary(pasted + "\n" + output + "\n");
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("? " + input.substr(0, 78) + "\n"), std::string::npos) << r.out;
  } else {
    TmuxSession s;
    reachInputPrompt(s);
    if (c.source == Source::kTmuxPaste) {
      s.paste(pasted + "\n" + output + "\n");
    } else {
      s.sendText(pasted + "\r" + output + "\r");
    }
    ASSERT_TRUE(s.waitForRow(25, "Press any key to continue")) << s.describe();
    s.sendKeys({"x"});
    EXPECT_EQ(s.waitForExit(), 0) << s.describe();
  }
  // The points of the file that the name names, and no empty file made
  // under a wrong name.
  EXPECT_NE(testsupport::readFile(output).find(kOneFacetPoint), std::string::npos);
  if (pasted != input) {
    EXPECT_FALSE(fileExists(pasted)) << "the characters past 255 are not part of the name";
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, PastedNames, ::testing::ValuesIn(kPasteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys typed during the conversion, held back behind a full keyboard buffer,
// go with the closing prompt's discard: only a key pressed after it answers.
TEST_F(ConsoleTerminal, KeysTypedDuringTheConversionDoNotAnswerTheClosingPrompt) {
  TempDir dir;
  const std::string input = dir.file("in.stl");
  // Long enough to convert that the keys behind the names are read first.
  testsupport::writeFile(input, testsupport::stlBytes(std::vector<testsupport::StlFacet>(50000)));
  TmuxSession s;
  reachInputPrompt(s);
  s.sendText(input + "\r" + dir.file("out.wrl") + "\r" + std::string(40, 'k'));
  ASSERT_TRUE(s.waitForRow(25, "Press any key to continue")) << s.describe();
  // Nothing shows that a key was not taken; a program that took one would
  // have ended by now.
  EXPECT_FALSE(s.waitForExit(1)) << "a key typed before the prompt answered it";
  s.sendKeys({"x"});
  EXPECT_EQ(s.waitForExit(), 0) << s.describe();
}

// A terminal of another size than 80x25 shows what matters: the prompt with
// the cursor while a name is typed, the end of the run and the closing
// prompt. A larger one keeps the screen at its top left.
struct SizeCase {
  const char* name;
  int columns, rows;
};

const SizeCase kSizeCases[] = {
    {"EightyByTwentyFour", 80, 24},
    {"SixtyByFifteen", 60, 15},
    {"Larger", 100, 30},
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class TerminalSizes : public ConsoleTerminal, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TerminalSizes, ShowThePromptsAndConvert) {
  const SizeCase& c = GetParam();
  TempDir dir;
  const std::string input = dir.file("in.stl");
  const std::string output = dir.file("out.wrl");
  testsupport::writeFile(input, oneFacetStl());
  TmuxOptions options;
  options.columns = c.columns;
  options.rows = c.rows;
  TmuxSession s(options);

  // Up to row 11 the dialogue is where it is on a full screen.
  reachInputPrompt(s);
  s.sendText(input);
  ASSERT_TRUE(s.waitForRow(11, ("? " + input).substr(0, c.columns))) << s.describe();
  s.sendText("\r");
  ASSERT_TRUE(s.waitForRow(12, kOutputPrompt.substr(0, c.columns))) << s.describe();
  ASSERT_TRUE(TmuxSession::waitFor([&] { return s.cursor() == PaneCursor{13, 3, true}; }))
      << s.describe();
  s.sendText(output + "\r");

  // Then the rows of the screen's bottom are in view.
  const int shown = std::min(c.rows, 25);
  auto paneRow = [&](int screenRow) { return screenRow - (25 - shown); };
  ASSERT_TRUE(s.waitForRow(paneRow(25), "Press any key to continue")) << s.describe();
  EXPECT_EQ(s.row(paneRow(18)), " Done!") << s.describe();
  s.sendKeys({"x"});
  EXPECT_EQ(s.waitForExit(), 0) << s.describe();
  EXPECT_NE(testsupport::readFile(output).find(kOneFacetPoint), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSizes, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The error box on a small terminal: centred on what it shows, whole.
TEST_F(ConsoleTerminal, ErrorBoxFitsASmallTerminal) {
  TempDir dir;
  TmuxOptions options;
  options.columns = 60;
  options.rows = 15;
  TmuxSession s(options);
  testsupport::writeFile(dir.file("in.stl"), oneFacetStl());
  reachInputPrompt(s);
  s.sendText(dir.file("in.stl") + "\r" + dir.file("missing/out.wrl") + "\r");
  ASSERT_TRUE(s.waitForText("Unhandled Error #76")) << s.describe();
  const std::vector<std::string> rows = s.capture();
  const std::vector<std::string> box = {
      "┌─────────────────────┐", "│ Unhandled Error #76 │", "├─────────────────────┤",
      "│ Line:72             │", "│ Path not found      │", "│ Continue?           │",
      "│                     │", "│  [ Yes ]     No     │", "└─────────────────────┘"};
  for (size_t i = 0; i < box.size(); ++i) {
    // Rows 4 to 12, columns 19 to 41: the 9 by 23 box in the middle of 60x15.
    const std::string& row = rows[3 + i];
    EXPECT_NE(row.find(box[i]), std::string::npos) << "row " << 4 + i << "\n" << s.describe();
  }
  s.sendKeys({"n"});
  EXPECT_EQ(s.waitForExit(), 1) << s.describe();
}

// Nobody can answer on a terminal that is gone: the box takes No, and the
// program does not wait for ever.
TEST_F(ConsoleTerminal, TerminalClosedWhileTheBoxIsOpenEndsTheProgram) {
  TempDir dir;
  TmuxSession s;
  ASSERT_NO_FATAL_FAILURE(reachFirstBox(s, dir, dir.file("missing/out.wrl")));
  s.killSession();
  EXPECT_TRUE(s.waitForProgramEnd());
}

// An arithmetic fault sent from outside lands on the first thread, whose
// event loop must stay free to draw the critical box that ends the run.
TEST_F(ConsoleTerminal, ArithmeticFaultShowsTheCriticalBoxAndEnds) {
  TmuxSession s;
  reachInputPrompt(s);
  kill(s.programPid(), SIGFPE);
  ASSERT_TRUE(s.waitForText("Division by zero")) << s.describe();
  EXPECT_TRUE(s.waitForText("Critical Error")) << s.describe();
  s.sendKeys({"Enter"});
  EXPECT_EQ(s.waitForExit(), 128 + SIGFPE) << s.describe();
  EXPECT_EQ(s.title(), TmuxOptions().title);
}

INSTANTIATE_TEST_SUITE_P(Answers, ErrorBox, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ways to end the program while the output name is being typed: at once,
// with no closing prompt and before either file is opened.
struct EndCase {
  const char* name;
  std::function<void(TmuxSession&)> act;
  int exitStatus;  // -1: not visible, the pane is gone after the session is killed
};

const EndCase kEndCases[] = {
    {"CtrlBreak", [](TmuxSession& s) { s.sendKeys({"C-c"}); }, 128 + SIGINT},
    {"HangUpSignal", [](TmuxSession& s) { kill(s.programPid(), SIGHUP); }, 128 + SIGHUP},
    {"TerminateSignal", [](TmuxSession& s) { kill(s.programPid(), SIGTERM); }, 128 + SIGTERM},
    {"QuitSignal", [](TmuxSession& s) { kill(s.programPid(), SIGQUIT); }, 128 + SIGQUIT},
    {"TerminalClosed", [](TmuxSession& s) { s.killSession(); }, -1},
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndWhileTyping : public ConsoleTerminal, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndWhileTyping, CreatesNoFile) {
  const EndCase& c = GetParam();
  TempDir dir;
  const std::string input = dir.file("in.stl");
  const std::string output = dir.file("out.wrl");
  TmuxSession s;
  reachInputPrompt(s);
  ASSERT_TRUE(s.typeText(input)) << s.describe();
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitForRow(12, kOutputPrompt)) << s.describe();
  ASSERT_TRUE(s.typeText(output.substr(0, output.size() - 3))) << s.describe();

  c.act(s);
  if (c.exitStatus >= 0) {
    EXPECT_EQ(s.waitForExit(), c.exitStatus) << s.describe();
    EXPECT_EQ(s.title(), TmuxOptions().title);
  } else {
    EXPECT_TRUE(s.waitForProgramEnd());
  }
  EXPECT_FALSE(fileExists(input));
  EXPECT_FALSE(fileExists(output));
  EXPECT_FALSE(fileExists(output.substr(0, output.size() - 3)));
}

INSTANTIATE_TEST_SUITE_P(Ends, EndWhileTyping, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A terminal smaller than the screen shows the part around the cursor: its
// row, and while a name is typed its column, with the rows above cut to the
// same columns.
TEST_F(ConsoleTerminal, SmallerTerminalFollowsTheCursorAndTheFullSizeComesBack) {
  TmuxSession s;
  reachInputPrompt(s);
  ASSERT_TRUE(s.typeText("ab")) << s.describe();

  s.resize(40, 10);
  ASSERT_TRUE(s.waitForRow(10, "? ab")) << s.describe();
  EXPECT_EQ(s.row(9), kInputPrompt);
  EXPECT_EQ(s.row(2), "Input files and output files must be 8 c");
  EXPECT_EQ(s.cursor(), (PaneCursor{10, 5, true}));

  const std::string xs(40, 'x');
  s.sendText(xs);
  ASSERT_TRUE(s.waitForRow(10, std::string(39, 'x'))) << s.describe();
  EXPECT_EQ(s.row(9), "R STL (.STL) file:");
  EXPECT_EQ(s.cursor(), (PaneCursor{10, 40, true}));

  s.resize(80, 25);
  ASSERT_TRUE(s.waitForRow(3, kTitleRows[2])) << s.describe();
  EXPECT_EQ(s.row(11), "? ab" + xs);
  ASSERT_TRUE(s.typeText("c")) << s.describe();
  EXPECT_EQ(s.row(11), "? ab" + xs + "c");
  EXPECT_EQ(s.cursor(), (PaneCursor{11, 46, true}));

  s.sendKeys({"C-c"});
  EXPECT_EQ(s.waitForExit(), 128 + SIGINT) << s.describe();
}

}  // namespace
