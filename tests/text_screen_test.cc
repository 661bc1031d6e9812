/*
 * Tests TextScreen, the 80-column screen the converter prints to, by replaying its call pattern as
 * lists of Op. Each printed piece gets a fit check (wrapIfNoRoom) before printToScreen, and a line
 * break follows. Results are checked as rows and cursor, as what a ScreenSink hears, as changes of
 * the generation counter, and under a thread reading the screen while it is printed.
 */
#include "host/text_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/run_control.h"
#include "support/screen_rows.h"

namespace host {
namespace {

using testsupport::at;
using testsupport::expectRows;
using testsupport::padded;
using testsupport::Row;

// One call on the screen, as the converter's statements make them.
struct Op {
  // kind picks the screen call runOps makes; text serves fit and print, lineBreak only print, and
  // top and bottom only view.
  enum class Kind { kFit, kPrint, kView } kind;
  std::string text;
  bool lineBreak = false;
  int top = 0, bottom = 0;
};

using Ops = std::vector<Op>;

Op fit(std::string text) { return {Op::Kind::kFit, std::move(text)}; }
Op print(std::string text, bool lineBreak = false) {
  return {Op::Kind::kPrint, std::move(text), lineBreak};
}
Op view(int top, int bottom) { return {Op::Kind::kView, {}, false, top, bottom}; }

// a is taken by value so it can be appended to and returned, letting case lists be written as
// sums.
Ops operator+(Ops a, const Ops& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The print of one text: fit check, the text, then the line break.
Ops printLine(const std::string& text) { return {fit(text), print(text), print("", true)}; }

// The print of several pieces: a fit check for each, one line break after all.
Ops printPieces(const std::vector<std::string>& pieces) {
  Ops ops;
  for (const auto& p : pieces) {
    ops.push_back(fit(p));
    ops.push_back(print(p));
  }
  ops.push_back(print("", true));
  return ops;
}

// Calls run in list order, which matters: each fit check decides on the cursor the earlier prints
// left.
void runOps(TextScreen& screen, const Ops& ops) {
  for (const auto& op : ops) {
    switch (op.kind) {
      case Op::Kind::kFit:
        screen.wrapIfNoRoom(op.text);
        break;
      case Op::Kind::kPrint:
        screen.printToScreen(op.text, op.lineBreak);
        break;
      case Op::Kind::kView:
        screen.setView(op.top, op.bottom);
        break;
    }
  }
}

std::string chars(int n, char c = 'n') { return std::string(n, c); }

// Writes what the sink hears: placed codes as themselves, a new line as '\n'.
class Transcript : public ScreenSink {
 public:
  // A wrap and a line break each appear here as '\n', so a doubled new line at column 80 would
  // show up in the transcript.
  void placed(uint8_t code) override { text += static_cast<char>(code); }
  void newLine() override { text += '\n'; }
  std::string text;
};

struct ScreenCase {
  const char* name;
  Ops ops;
  std::vector<Row> rows;
  Cursor cursor;
};

Ops fillView(int lines) {
  Ops ops;
  for (int i = 1; i <= lines; ++i) ops = ops + printLine("line " + std::to_string(i));
  return ops;
}

std::vector<Row> scrolledRows() {
  std::vector<Row> rows;
  for (int r = 1; r <= 23; ++r) rows.push_back({r, "line " + std::to_string(r + 1)});
  rows.push_back({25, "row 25"});
  return rows;
}

// at(1, 80, true) is the pending-wrap state: the 80th column is filled and the cursor stays on it.
// In the echo-line cases, a piece that does not fit in the rest of the row starts a new row first.
// So 100 characters after " " take rows 2 and 3, while " > " after 79 characters moves to row 2.
TEST(TextScreen, PrintsWrapsAndScrolls) {
  const std::vector<ScreenCase> cases = {
      {"80 characters fill one row", printLine(chars(80)), {{1, chars(80)}}, at(2, 1)},
      {"81 characters wrap once", printLine(chars(81)), {{1, chars(80)}, {2, "n"}}, at(3, 1)},
      {"80 characters and their own line break: one new line",
       {print(chars(80), true)},
       {{1, chars(80)}},
       at(2, 1)},
      {"79 from column 2 fit and leave a wrap pending",
       {print("@"), fit(chars(79)), print(chars(79))},
       {{1, std::string("@") + chars(79)}},
       at(1, 80, true)},
      {"80 from column 2 start a new row",
       {print("@"), fit(chars(80)), print(chars(80))},
       {{1, "@"}, {2, chars(80)}},
       at(2, 80, true)},
      {"echo line with empty names", printPieces({" ", "", " > ", ""}), {{1, "  > "}}, at(2, 1)},
      {"echo line, 75-character input name",
       printPieces({" ", chars(75), " > ", "b.wrl"}),
       {{1, std::string(" ") + chars(75) + " > "}, {2, "b.wrl"}},
       at(3, 1)},
      {"echo line, 79-character input name",
       printPieces({" ", chars(79), " > ", "b.wrl"}),
       {{1, std::string(" ") + chars(79)}, {2, " > b.wrl"}},
       at(3, 1)},
      {"echo line, 100-character input name",
       printPieces({" ", chars(100), " > ", "b.wrl"}),
       {{1, " "}, {2, chars(80)}, {3, chars(20) + " > b.wrl"}},
       at(4, 1)},
      {"a line break on row 24 scrolls rows 1-24 only",
       Ops{view(25, 25), print("row 25"), view(1, 24)} + fillView(24), scrolledRows(), at(24, 1)},
      {"a smaller view scrolls its own rows",
       printLine("above") + Ops{view(11, 11), print("below"), view(5, 10)} + fillView(7),
       {{1, "above"},
        {5, "line 3"},
        {6, "line 4"},
        {7, "line 5"},
        {8, "line 6"},
        {9, "line 7"},
        {11, "below"}},
       at(10, 1)},
      {"the bell and the silent control codes place nothing",
       {print("a\ab\t\n\v\f\r\034\035\036\037c")},
       {{1, "abc"}},
       at(1, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    runOps(screen, c.ops);
    expectRows(screen, c.rows);
    EXPECT_EQ(screen.cursor(), c.cursor);
  }
}

TEST(TextScreen, SinkHearsEveryPlacedCharacterAndNewLine) {
  const struct {
    const char* name;
    Ops ops;
    std::string transcript;
  } cases[] = {
      {"80 characters: one new line, not two", printLine(chars(80)), chars(80) + "\n"},
      {"81 characters", printLine(chars(81)), chars(80) + "\nn\n"},
      {"echo line, 100-character input name", printPieces({" ", chars(100), " > ", "b"}),
       " \n" + chars(80) + "\n" + chars(20) + " > b\n"},
      {"control codes", {print("a\ab\r\n")}, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    Transcript sink;
    screen.setSink(&sink);
    runOps(screen, c.ops);
    EXPECT_EQ(sink.text, c.transcript);
  }
}

// While an error is pending, prints, line breaks and fit checks leave both the rows and the cursor
// exactly as they were.
TEST(TextScreen, NothingHappensWhileAnErrorIsPending) {
  resetRunStateForTests();
  TextScreen screen;
  screen.printToScreen("@", false);
  runState.pendingError = static_cast<uint32_t>(ErrorCode::kPathNotFound);
  runOps(screen, printLine("abc") + Ops{fit(chars(80))});
  resetRunStateForTests();
  expectRows(screen, {{1, "@"}});
  EXPECT_EQ(screen.cursor(), at(1, 2));
}

// Every kind of change counts, including a fit check that only starts a new row and a setView that
// changes no text.
TEST(TextScreen, EveryChangeMovesTheGeneration) {
  const struct {
    const char* name;
    Ops ops;
  } cases[] = {
      {"a character", {print("a")}},
      {"a line break", {print("", true)}},
      {"a fit check's new line", {fit(chars(80))}},
      {"a new view", {view(25, 25)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    screen.printToScreen("@", false);
    const uint64_t before = screen.generation();
    runOps(screen, c.ops);
    EXPECT_NE(screen.generation(), before);
  }
}

// The console draws from another thread without a lock; run under TSan.
TEST(TextScreen, ConsoleMayReadWhileTheProgramPrints) {
  TextScreen screen;
  std::atomic<bool> done{false};
  // The reader re-reads every row and the cursor only when the generation has moved, yielding
  // otherwise.
  std::thread console([&] {
    uint64_t seen = 0;
    while (!done.load()) {
      if (screen.generation() == seen) {
        std::this_thread::yield();
        continue;
      }
      seen = screen.generation();
      for (int r = 1; r <= TextScreen::kRows; ++r) (void)screen.row(r);
      (void)screen.cursor();
    }
  });
  runOps(screen, fillView(100));
  done = true;
  console.join();
  EXPECT_EQ(screen.row(23), padded("line 100"));
}

}  // namespace
}  // namespace host
