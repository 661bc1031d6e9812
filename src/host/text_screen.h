// The 80x25 text screen: cells, the cursor with its pending wrap, the text
// view that a new line scrolls, and the two print operations.
//
// Written by the program thread only; read without a lock by the console's
// drawing, so every cell and the cursor are relaxed atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct Position {
  int row = 1;     // 1..25
  int column = 1;  // 1..80
  friend bool operator==(const Position&, const Position&) = default;
};

struct Cursor {
  Position position;
  bool wrapPending = false;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// Receives what the screen does, in order: the plain console's transcript.
class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  virtual void placed(uint8_t code) = 0;  // a character put in a cell
  virtual void newLine() = 0;              // a line break or a wrap
  // The program is about to wait for a key: whatever the screen shows by
  // now must be seen.
  virtual void aboutToWait() {}
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // A copy of the cells and the cursor, as the line input keeps it.
  struct Snapshot {
    std::array<uint8_t, kRows * kColumns> cells{};
    Cursor cursor;
    int viewTop = 1;
    int viewBottom = 24;
  };

  TextScreen();

  // Starts a new line first when the cursor is not in column 1 and the text
  // would run past column 80. Does nothing while an error is pending.
  void wrapIfNoRoom(std::string_view text);
  // Places `text` at the cursor, then a line break when asked. Does nothing
  // while an error is pending.
  void printToScreen(std::string_view text, bool lineBreak);

  // Sets the rows that a new line scrolls; the cursor goes to column 1 of
  // the view's top row with no wrap pending.
  void setView(int top, int bottom);

  Cursor cursor() const;
  uint8_t cell(Position p) const;
  std::string row(int r) const;  // the 80 codes of row r
  bool cursorVisible() const;
  void setCursorVisible(bool visible);

  Snapshot snapshot() const;
  void restore(const Snapshot& s);

  // Null for none. The sink is told of every placed character and new line.
  void setSink(ScreenSink* sink);
  ScreenSink* sink() const;
  // Tells the sink that the program is about to wait for a key.
  void aboutToWait();

  // Bumped on every change; the console redraws when it moves.
  uint64_t generation() const;

  // Places one character as a one-character text without line break; the
  // line input's echo and redraw.
  void placeCharacter(uint8_t code);
  // A pending wrap becomes the line break that any printed text would make
  // of it; the line input's replay of a bell.
  void breakPendingWrap();

 private:
  // Makes the line break of a pending wrap; false when none is pending.
  bool takePendingWrap();
  void newLine();
  void put(uint8_t code);
  void changed();

  std::array<std::atomic<uint8_t>, kRows * kColumns> cells_;
  std::atomic<int> row_{1};
  std::atomic<int> column_{1};
  std::atomic<bool> wrapPending_{false};
  std::atomic<int> viewTop_{1};
  std::atomic<int> viewBottom_{24};
  std::atomic<bool> cursorVisible_{false};
  std::atomic<uint64_t> generation_{0};
  ScreenSink* sink_ = nullptr;
};

// The one text screen of the process.
TextScreen& textScreen();

}  // namespace host
