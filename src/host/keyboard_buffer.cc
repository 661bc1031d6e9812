#include "host/keyboard_buffer.h"

#include <chrono>
#include <thread>

namespace host {

namespace {

constexpr uint32_t kSlots = KeyboardBuffer::kCapacity + 1;
constexpr auto kFullPause = std::chrono::milliseconds(1);

constexpr uint32_t next(uint32_t index) { return (index + 1) % kSlots; }

}  // namespace

// One slot always stays empty, so head == tail means empty and
// next(tail) == head means full. A slot is written before the release of
// tail_ that publishes it, and read before the release of head_ that frees it.

bool KeyboardBuffer::push(Key key) {
  const uint32_t tail = tail_.load(std::memory_order_relaxed);
  if (next(tail) == head_.load(std::memory_order_acquire)) return false;
  slots_[tail] = key;
  tail_.store(next(tail), std::memory_order_release);
  return true;
}

void KeyboardBuffer::pushWaiting(Key key, const std::atomic<bool>& giveUp) {
  while (!push(key)) {
    if (giveUp.load(std::memory_order_acquire)) return;
    std::this_thread::sleep_for(kFullPause);
  }
}

void KeyboardBuffer::markInputEnded() { inputEnded_.store(true, std::memory_order_release); }

std::optional<Key> KeyboardBuffer::pop() {
  const uint32_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) return std::nullopt;
  const Key key = slots_[head];
  head_.store(next(head), std::memory_order_release);
  return key;
}

void KeyboardBuffer::discardAll() {
  // Counted first: a key that the producer held back from before this moment
  // is then dropped, or was already in the buffer and goes below. Only a key
  // handed over at this very moment can still come, as one typed now would.
  discards_.fetch_add(1);
  head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
}

uint32_t KeyboardBuffer::discards() const { return discards_.load(); }

bool KeyboardBuffer::exhausted() const {
  // The end mark first: every key pushed before it is then visible in tail_.
  if (!inputEnded_.load(std::memory_order_acquire)) return false;
  return head_.load(std::memory_order_relaxed) == tail_.load(std::memory_order_acquire);
}

KeyboardBuffer& keyboardBuffer() {
  static KeyboardBuffer buffer;
  return buffer;
}

}  // namespace host
