/*
 * Holds the 80x25 cells, the cursor with its pending wrap, and the rows a new line scrolls.
 * Printing goes through put, which stores a code at the cursor and tells the sink, then moves the
 * column. At column 80 the cursor either waits with a pending wrap or calls newLine, which scrolls
 * the view when needed. Each public change ends with changed, so a drawing thread that sees the
 * new generation through relaxed loads also sees every cell and the cursor as the change left
 * them.
 */
#include "host/text_screen.h"

#include <cassert>
#include <chrono>
#include <thread>

#include "host/run_control.h"

namespace host {

namespace {

constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kBell = 7;
constexpr auto kBellPause = std::chrono::milliseconds(250);

// Row 2, column 1 gives 80; row 25, column 80 gives 1999, the last cell.
constexpr int indexOf(int row, int column) {
  return (row - 1) * TextScreen::kColumns + (column - 1);
}

// Tab, line feed, vertical tab, form feed, carriage return and 28 to 31: the
// program never prints them, and here they place nothing and move nothing.
constexpr bool isSilentControl(uint8_t code) {
  return (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

}  // namespace

TextScreen::TextScreen() {
  for (auto& c : cells_) c.store(kSpace, std::memory_order_relaxed);
}

// A pending wrap already moves the next text to column 1, so no extra line is made here. Column 75
// with six bytes ends at 75+6-1=80 and fits; seven bytes end at 81 and start a new line.
void TextScreen::wrapIfNoRoom(std::string_view text) {
  if (errorPending()) return;
  if (wrapPending_.load(std::memory_order_relaxed)) return;
  const int column = column_.load(std::memory_order_relaxed);
  if (column == 1) return;
  if (column + static_cast<int>(text.size()) - 1 > kColumns) {
    newLine();
    changed();
  }
}

void TextScreen::printToScreen(std::string_view text, bool lineBreak) {
  if (errorPending()) return;

  // A pending wrap's line break comes before the first character, so the text starts at column 1
  // of the next row.
  if (!text.empty()) {
    takePendingWrap();
  } else if (lineBreak) {
    // The line break below moves to the next row; the wrap must not add one.
    wrapPending_.store(false, std::memory_order_relaxed);
  }

  // Set when the last character overflowed column 80 while a line break was asked; that newLine is
  // the break, so the closing one is skipped and no blank row appears.
  bool lastMadeNewLine = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<uint8_t>(text[i]);
    if (code == kBell) {
      // The bell places nothing and moves nothing; it pauses the calling thread instead.
      std::this_thread::sleep_for(kBellPause);
      continue;
    }
    if (isSilentControl(code)) continue;

    put(code);
    // The column after the character just placed; 81 means the row is full.
    const int column = column_.load(std::memory_order_relaxed) + 1;
    const bool last = i + 1 == text.size();
    if (column <= kColumns) {
      column_.store(column, std::memory_order_relaxed);
    } else if (last && !lineBreak) {
      // Column 80 keeps the cursor; the next text printed makes the move.
      wrapPending_.store(true, std::memory_order_relaxed);
    } else {
      newLine();
      lastMadeNewLine = last;
    }
  }

  if (lineBreak && !lastMadeNewLine) newLine();
  changed();
}

void TextScreen::placeCharacter(uint8_t code) {
  takePendingWrap();
  put(code);
  const int column = column_.load(std::memory_order_relaxed);
  // Unlike printToScreen, column 80 always leaves a pending wrap, as a one-character text without
  // line break would.
  if (column < kColumns) {
    column_.store(column + 1, std::memory_order_relaxed);
  } else {
    wrapPending_.store(true, std::memory_order_relaxed);
  }
  changed();
}

void TextScreen::breakPendingWrap() {
  if (takePendingWrap()) changed();
}

bool TextScreen::takePendingWrap() {
  if (!wrapPending_.load(std::memory_order_relaxed)) return false;
  wrapPending_.store(false, std::memory_order_relaxed);
  newLine();
  return true;
}

void TextScreen::setView(int top, int bottom) {
  assert(1 <= top && top <= bottom && bottom <= kRows);
  viewTop_.store(top, std::memory_order_relaxed);
  viewBottom_.store(bottom, std::memory_order_relaxed);
  // The cursor moves to the new view's top, so the next text starts inside the view.
  row_.store(top, std::memory_order_relaxed);
  column_.store(1, std::memory_order_relaxed);
  wrapPending_.store(false, std::memory_order_relaxed);
  changed();
}

Cursor TextScreen::cursor() const {
  return Cursor{{row_.load(std::memory_order_relaxed), column_.load(std::memory_order_relaxed)},
                wrapPending_.load(std::memory_order_relaxed)};
}

uint8_t TextScreen::cell(Position p) const {
  assert(1 <= p.row && p.row <= kRows && 1 <= p.column && p.column <= kColumns);
  // The index is computed from the asserted range; nothing checks it in a build without asserts.
  return cells_[indexOf(p.row, p.column)].load(std::memory_order_relaxed);
}

std::string TextScreen::row(int r) const {
  std::string text(kColumns, ' ');
  for (int c = 1; c <= kColumns; ++c) text[c - 1] = static_cast<char>(cell({r, c}));
  return text;
}

bool TextScreen::cursorVisible() const { return cursorVisible_.load(std::memory_order_relaxed); }

void TextScreen::setCursorVisible(bool visible) {
  cursorVisible_.store(visible, std::memory_order_relaxed);
  changed();
}

TextScreen::Snapshot TextScreen::snapshot() const {
  Snapshot s;
  for (size_t i = 0; i < cells_.size(); ++i) s.cells[i] = cells_[i].load(std::memory_order_relaxed);
  // The view is kept with the cursor so that restore puts back scrolling as well as content.
  s.cursor = cursor();
  s.viewTop = viewTop_.load(std::memory_order_relaxed);
  s.viewBottom = viewBottom_.load(std::memory_order_relaxed);
  return s;
}

void TextScreen::restore(const Snapshot& s) {
  // Cells and cursor are set directly, so the sink hears nothing of a restore.
  for (size_t i = 0; i < cells_.size(); ++i) cells_[i].store(s.cells[i], std::memory_order_relaxed);
  row_.store(s.cursor.position.row, std::memory_order_relaxed);
  column_.store(s.cursor.position.column, std::memory_order_relaxed);
  wrapPending_.store(s.cursor.wrapPending, std::memory_order_relaxed);
  viewTop_.store(s.viewTop, std::memory_order_relaxed);
  viewBottom_.store(s.viewBottom, std::memory_order_relaxed);
  changed();
}

void TextScreen::setSink(ScreenSink* sink) { sink_ = sink; }

ScreenSink* TextScreen::sink() const { return sink_; }

void TextScreen::aboutToWait() {
  if (sink_ != nullptr) sink_->aboutToWait();
}

// Acquire pairs with the release in changed.
uint64_t TextScreen::generation() const { return generation_.load(std::memory_order_acquire); }

void TextScreen::newLine() {
  const int top = viewTop_.load(std::memory_order_relaxed);
  const int bottom = viewBottom_.load(std::memory_order_relaxed);
  int row = row_.load(std::memory_order_relaxed) + 1;
  // With the view 1..24 and the cursor on row 24, rows 1..23 take the contents of rows 2..24, row
  // 24 is blanked and the cursor stays on row 24; row 25 keeps its text.
  if (row > bottom) {
    // Whole rows of the view move up; rows outside the view are never touched.
    for (int r = top; r < bottom; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        cells_[indexOf(r, c)].store(cells_[indexOf(r + 1, c)].load(std::memory_order_relaxed),
                                    std::memory_order_relaxed);
      }
    }
    for (int c = 1; c <= kColumns; ++c)
      cells_[indexOf(bottom, c)].store(kSpace, std::memory_order_relaxed);
    row = bottom;
  }
  row_.store(row, std::memory_order_relaxed);
  column_.store(1, std::memory_order_relaxed);
  // Told after the move, so the transcript sees the break in the same order as the screen.
  if (sink_ != nullptr) sink_->newLine();
}

void TextScreen::put(uint8_t code) {
  cells_[indexOf(row_.load(std::memory_order_relaxed), column_.load(std::memory_order_relaxed))]
      .store(code, std::memory_order_relaxed);
  if (sink_ != nullptr) sink_->placed(code);
}

// After the whole change, so that a reader who sees the new generation sees
// every cell and the cursor as the change left them.
void TextScreen::changed() { generation_.fetch_add(1, std::memory_order_release); }

TextScreen& textScreen() {
  // A function-local static, made on the first call and shared by every caller.
  static TextScreen screen;
  return screen;
}

}  // namespace host
