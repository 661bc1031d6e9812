// Where the 80x25 screen and an error box stand on a terminal of any size.
//
// A terminal smaller than the screen shows the part of it that matters: the
// rows are scrolled so that the cursor's row is in view (the closing prompt
// puts the cursor on row 25), and while a name is typed the columns follow
// the cursor too. A larger terminal shows the screen at its top left. Boxes
// are centred on what the terminal shows. Pure: no terminal is touched.
#pragma once

#include "host/text_screen.h"

namespace host {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

// The terminal's first row shows screen row `top`, its first column screen
// column `left`; `rows` by `columns` cells of the screen are shown.
struct TerminalView {
  int top = 1;
  int left = 1;
  int rows = 0;
  int columns = 0;
};

// `cursor` is the screen's; its column counts only when `typing` (the cursor
// is shown).
TerminalView terminalView(TerminalSize terminal, Position cursor, bool typing);

// A box on the terminal, in terminal cells counted from 0: its frame, and how
// many of its text lines fit inside.
struct BoxFrame {
  int top = 0;
  int left = 0;
  int height = 0;
  int width = 0;
  int lines = 0;
};

// A box of `textLines` lines below its caption, with the buttons' row
// beneath, whose widest line (caption and buttons included) is `widest`.
BoxFrame boxFrame(TerminalSize terminal, int textLines, int widest);

}  // namespace host
