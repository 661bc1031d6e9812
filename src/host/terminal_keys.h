// Terminal input as key presses: the bytes and ncurses key codes that a
// terminal sends, turned into the PC's one- and two-byte keys, and the few
// presses that the console acts on itself.
//
// ncurses is not thread-safe: only the thread that owns the terminal (the
// event loop's) reads presses.
#pragma once

#include <optional>

#include "host/keyboard_buffer.h"
#include "host/text_encoding.h"

namespace host {

struct Press {
  enum class Kind {
    kNone,    // nothing that the program knows
    kKey,     // a key for the keyboard buffer
    kBreak,   // Ctrl+C, the PC's Ctrl+Break
    kPause,   // Ctrl+S, the PC's Pause
    kResize,  // the terminal changed its size
  };
  Kind kind = Kind::kNone;
  Key key{};
};

// Where the keys come from: one byte (0 to 255) or one ncurses key code
// (KEY_MIN and above) at a time.
class KeySource {
 public:
  static constexpr int kNoInput = -1;
  virtual ~KeySource() = default;
  // The next input, or kNoInput; never waits.
  virtual int next() = 0;
  // The same, waiting a little for the rest of a sequence that has begun.
  virtual int nextSoon() = 0;
  // Gives `input` back to be read next, before any input put back earlier.
  virtual void putBack(int input) = 0;
};

// The terminal's own input through ncurses.
KeySource& cursesKeySource();

// Turns input into presses. Every escape sequence that ncurses leaves
// undecoded is one key without a character, or the keypad's character;
// characters are decoded in the encoding of the character locale.
class TerminalKeys {
 public:
  // The next press, or nothing when no whole press waits; never waits
  // itself beyond the rest of an escape sequence.
  std::optional<Press> next(KeySource& in);

 private:
  Press fromCharacter(char32_t c, KeySource& in);

  InputDecoder decoder_;
  std::optional<char32_t> heldCharacter_;  // behind bytes that were no text
};

}  // namespace host
