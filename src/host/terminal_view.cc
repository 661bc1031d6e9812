#include "host/terminal_view.h"

#include <algorithm>

namespace host {
namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kColumns = TextScreen::kColumns;

// Rows of a box besides its text: the frame's top, the caption, the rule
// under it, a blank row, the buttons and the frame's bottom.
constexpr int kBoxChrome = 6;
// A space inside each side of the frame.
constexpr int kBoxPadding = 2;

// The first cell shown of a band of `shown` cells that keeps `at` in view:
// the first of all unless `at` lies beyond, then `at` is the band's last.
int firstShown(int at, int shown) { return std::max(1, at - shown + 1); }

}  // namespace

TerminalView terminalView(TerminalSize terminal, Position cursor, bool typing) {
  TerminalView v;
  v.rows = std::clamp(terminal.rows, 0, kRows);
  v.columns = std::clamp(terminal.columns, 0, kColumns);
  if (v.rows > 0) v.top = firstShown(cursor.row, v.rows);
  if (typing && v.columns > 0) v.left = firstShown(cursor.column, v.columns);
  return v;
}

BoxFrame boxFrame(TerminalSize terminal, int textLines, int widest) {
  const int rows = std::clamp(terminal.rows, 0, kRows);
  const int columns = std::clamp(terminal.columns, 0, kColumns);
  BoxFrame b;
  // What does not fit is cut from the text, so that the buttons stay; a
  // column of margin is left on each side where there is room for it.
  b.lines = std::clamp(rows - kBoxChrome, 0, textLines);
  b.height = b.lines + kBoxChrome;
  const int inner = std::clamp(widest + kBoxPadding, 1, std::max(1, columns - 4));
  b.width = inner + 2;
  b.top = std::max(0, (rows - b.height) / 2);
  b.left = std::max(0, (columns - b.width) / 2);
  return b;
}

}  // namespace host
