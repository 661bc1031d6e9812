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
// character (the first byte 0, the second the key's scan code).
struct Key {
  uint8_t code = 0;
  uint8_t scan = 0;
  bool twoByte = false;

  static constexpr Key character(uint8_t c) { return Key{c, 0, false}; }
  static constexpr Key extended(uint8_t scanCode) { return Key{0, scanCode, true}; }
  friend bool operator==(const Key&, const Key&) = default;
};

// Scan codes of the two-byte keys.
namespace scan {
inline constexpr uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
inline constexpr uint8_t kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81;
inline constexpr uint8_t kInsert = 82, kDelete = 83, kShiftTab = 15;
inline constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68; F11, F12 are 133, 134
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
