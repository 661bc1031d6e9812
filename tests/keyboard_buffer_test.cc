/*
 * Tests the fixed-size keyboard ring. It keeps fifteen keys in arrival order and refuses a
 * sixteenth, and discardAll empties it. exhausted turns true only once markInputEnded has been
 * called and every key is popped. pushWaiting returns at once when its give-up flag is already
 * set. A last test runs one pushing thread against one popping thread with no lock and checks that
 * every key arrives once and in order.
 */
#include "host/keyboard_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace host {
namespace {

// One- and two-byte keys; any 256 in a row are distinct.
Key nthKey(uint32_t n) {
  // Only the low byte of n is kept, so keys repeat every 256 values. Every third n gives a
  // two-byte key, so both kinds pass through the ring.
  const auto low = static_cast<uint8_t>(n);
  return n % 3 == 0 ? Key::extended(low) : Key::character(low);
}

TEST(KeyboardBuffer, HoldsFifteenKeysAndLosesTheNext) {
  KeyboardBuffer buffer;
  // Twice round the ring, so that both indices wrap.
  for (uint32_t round = 0; round < 2; ++round) {
    for (uint32_t i = 0; i < 15; ++i) EXPECT_TRUE(buffer.push(nthKey(round * 100 + i)));
    // The refused sixteenth push must leave the fifteen stored keys as they were, which the pops
    // below confirm.
    EXPECT_FALSE(buffer.push(Key::character('x')));
    for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(buffer.pop(), nthKey(round * 100 + i));
    EXPECT_EQ(buffer.pop(), std::nullopt);
  }
}

TEST(KeyboardBuffer, DiscardAllEmptiesIt) {
  KeyboardBuffer buffer;
  for (char c : std::string("abc")) buffer.push(Key::character(static_cast<uint8_t>(c)));
  buffer.discardAll();
  EXPECT_EQ(buffer.pop(), std::nullopt);
  EXPECT_TRUE(buffer.push(Key::character('d')));
  EXPECT_EQ(buffer.pop(), Key::character('d'));
}

TEST(KeyboardBuffer, ExhaustedOnlyWhenEndedAndEmpty) {
  KeyboardBuffer buffer;
  EXPECT_FALSE(buffer.exhausted());
  buffer.push(Key::character('a'));
  buffer.markInputEnded();
  EXPECT_FALSE(buffer.exhausted());
  EXPECT_EQ(buffer.pop(), Key::character('a'));
  EXPECT_TRUE(buffer.exhausted());
}

TEST(KeyboardBuffer, PushWaitingGivesUpOnRequest) {
  KeyboardBuffer buffer;
  for (uint32_t i = 0; i < 15; ++i) buffer.push(nthKey(i));
  const std::atomic<bool> giveUp{true};
  // The flag is already set and the buffer is full, so pushWaiting returns without storing 'x'.
  // The pops below then find only the fifteen earlier keys.
  buffer.pushWaiting(Key::character('x'), giveUp);
  for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(buffer.pop(), nthKey(i));
  EXPECT_EQ(buffer.pop(), std::nullopt);
}

// One producer, one consumer, no lock: every key arrives once and in order.
// Run under TSan.
TEST(KeyboardBuffer, ProducerAndConsumerThreads) {
  constexpr uint32_t kKeys = 3000;
  KeyboardBuffer buffer;
  const std::atomic<bool> never{false};
  std::thread producer([&] {
    for (uint32_t n = 0; n < kKeys; ++n) buffer.pushWaiting(nthKey(n), never);
    buffer.markInputEnded();
  });
  uint32_t received = 0;
  bool inOrder = true;
  // The loop ends only after the producer has marked the end and the last key is popped, so
  // received counts every key that reached the buffer.
  while (!buffer.exhausted()) {
    if (auto key = buffer.pop()) {
      inOrder = inOrder && *key == nthKey(received);
      ++received;
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(received, kKeys);
}

}  // namespace
}  // namespace host
