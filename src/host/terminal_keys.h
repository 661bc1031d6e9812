// Terminal input as key presses: the characters and ncurses key codes that a
// terminal sends, turned into the PC's one- and two-byte keys, and the few
// presses that the console acts on itself.
//
// ncurses is not thread-safe: only the thread that owns the terminal (the
// event loop's) reads presses.
#pragma once

#include <optional>

#include "host/keyboard_buffer.h"

namespace host {

struct Press {
  enum class Kind {
    kNone,     // nothing that the program knows, such as an unknown key code
    kKey,      // a key for the keyboard buffer
    kBreak,    // Ctrl+C, the PC's Ctrl+Break
    kPause,    // Ctrl+S, the PC's Pause
    kResize,   // the terminal changed its size
    kRefused,  // a character without a code in the code page
  };
  Kind kind = Kind::kNone;
  Key key{};
};

// The next press, or nothing when no input waits; never waits itself.
// `unicode`: the terminal speaks UTF-8, so characters beyond ASCII map to
// the code page through their glyphs; otherwise every byte is its own code.
std::optional<Press> nextPress(bool unicode);

}  // namespace host
