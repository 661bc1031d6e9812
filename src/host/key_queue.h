// The keys that the terminal console has read and the keyboard buffer has no
// room for yet. They wait here, on the event loop's side, in the order typed,
// and enter the buffer as it empties, so a pasted name loses nothing. The
// loop must never wait, so nothing here does.
//
// Only the event loop's thread uses a queue; the buffer's other end, the
// program thread, meets it through the buffer alone.
#pragma once

#include <cstdint>
#include <deque>

#include "host/keyboard_buffer.h"

namespace host {

class KeyQueue {
 public:
  explicit KeyQueue(KeyboardBuffer& buffer) : buffer_(buffer) {}

  // A key just read from the terminal: it goes behind the keys held back and
  // as far as the buffer has room.
  void add(Key key);
  // Hands held keys to the buffer while it has room. A key read before the
  // buffer's latest discard is dropped: the discard was meant for it too.
  void feed();
  bool empty() const { return held_.empty(); }

 private:
  struct Held {
    Key key;
    uint32_t discards;  // the buffer's discard count when the key was read
  };

  KeyboardBuffer& buffer_;
  std::deque<Held> held_;
};

}  // namespace host
