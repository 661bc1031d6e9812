// The keyboard buffer: a first-in first-out queue of at most 15 keys with one
// producer (the console's event loop) and one consumer (the program thread).
// Each end moves only its own index; no lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace host {

// A key: a one-byte character code, or a two-byte code for keys without a
// character (the first byte 0, the second the key's scan code), or a typed
// character that no code shows. The last is still a key press: it ends the
// closing prompt's wait, while a name refuses it (or composes it, when it is
// a combining mark, with the letter before it).
struct Key {
  // In `uncoded`: input that is no character in the input's encoding.
  static constexpr char32_t kNotText = 0x110000;

  uint8_t code = 0;
  uint8_t scan = 0;
  bool twoByte = false;
  char32_t uncoded = 0;  // the character that has no code; 0 for a coded key

  static constexpr Key character(uint8_t c) { return Key{c, 0, false, 0}; }
  static constexpr Key extended(uint8_t scanCode) { return Key{0, scanCode, true, 0}; }
  static constexpr Key withoutCode(char32_t c) { return Key{0, 0, false, c}; }
  bool hasCode() const { return uncoded == 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

// Scan codes of the two-byte keys.
namespace scan {
inline constexpr uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
inline constexpr uint8_t kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81;
inline constexpr uint8_t kInsert = 82, kDelete = 83, kShiftTab = 15;
inline constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68; F11, F12 are 133, 134
// A key the PC keyboard does not have, such as a terminal's sequence for a
// key this program does not know: it adds nothing, yet it is a key press.
inline constexpr uint8_t kNone = 0;
}  // namespace scan

class KeyboardBuffer {
 public:
  static constexpr int kCapacity = 15;

  // Producer: false when 15 keys are waiting (the key is lost).
  bool push(Key key);
  // Producer: waits while the buffer is full, for a pipe that must lose
  // nothing. Gives up when `giveUp` becomes true.
  void pushWaiting(Key key, const std::atomic<bool>& giveUp);
  // Producer: no key will ever come again (the end of standard input).
  void markInputEnded();

  // Consumer: the oldest waiting key, or nothing; never waits.
  std::optional<Key> pop();
  // Consumer: discards every waiting key, and counts the discard so that a
  // producer that holds keys back can drop those read before it.
  void discardAll();
  // Either end: how many discards there have been.
  uint32_t discards() const;
  // Consumer: true when nothing is waiting and nothing more can come.
  bool exhausted() const;

 private:
  std::array<Key, kCapacity + 1> slots_{};
  std::atomic<uint32_t> head_{0};  // next to read; moved by the consumer
  std::atomic<uint32_t> tail_{0};  // next to write; moved by the producer
  std::atomic<bool> inputEnded_{false};
  std::atomic<uint32_t> discards_{0};
};

// The one keyboard buffer of the process.
KeyboardBuffer& keyboardBuffer();

}  // namespace host
