#include "host/key_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace host {
namespace {

Key letter(char c) { return Key::character(static_cast<uint8_t>(c)); }

std::string drain(KeyboardBuffer& buffer) {
  std::string keys;
  while (auto key = buffer.pop()) keys += static_cast<char>(key->code);
  return keys;
}

// A paste of 40 keys: the buffer takes 15, the rest wait and follow in order
// as the reader empties it.
TEST(KeyQueue, KeysBeyondTheBufferWaitAndFollowInOrder) {
  KeyboardBuffer buffer;
  KeyQueue queue(buffer);
  std::string pasted;
  for (int i = 0; i < 40; ++i) pasted += static_cast<char>('A' + i);
  for (char c : pasted) queue.add(letter(c));
  EXPECT_FALSE(queue.empty());

  std::string read = drain(buffer);
  EXPECT_EQ(read, pasted.substr(0, KeyboardBuffer::kCapacity));
  queue.add(letter('!'));  // typed now: behind the held keys, not before them
  for (int round = 0; round < 3; ++round) {
    queue.feed();
    read += drain(buffer);
  }
  EXPECT_EQ(read, pasted + "!");
  EXPECT_TRUE(queue.empty());
}

// The closing prompt's discard: keys held back from before it go with the
// ones in the buffer; a key read after it answers.
TEST(KeyQueue, DiscardDropsTheKeysReadBeforeIt) {
  KeyboardBuffer buffer;
  KeyQueue queue(buffer);
  for (int i = 0; i < 20; ++i) queue.add(letter('a'));
  buffer.discardAll();
  queue.add(letter('x'));
  EXPECT_EQ(drain(buffer), "x");
  EXPECT_TRUE(queue.empty());
}

// The loop's thread adds and feeds, the program thread reads and discards
// once, with no lock between them. Every key arrives at most once and in
// order; keys read after the discard all arrive. Run under TSan. A key lost
// or out of order fails the checks below; the deadline only keeps a thread
// that waits for one from hanging the test.
TEST(KeyQueue, LoopAndProgramThreads) {
  constexpr uint32_t kKeys = 3000;
  constexpr uint32_t kDiscardAt = 1000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
  KeyboardBuffer buffer;
  std::atomic<bool> discarded{false};
  std::atomic<bool> allFed{false};  // every key is in the buffer or gone
  std::vector<uint32_t> received;
  std::thread program([&] {
    for (;;) {
      // Looked at before the pop: a pop that then finds nothing has seen
      // every key that was fed.
      const bool fed = allFed.load();
      if (auto key = buffer.pop()) {
        const uint32_t n = static_cast<uint32_t>(key->code) | static_cast<uint32_t>(key->scan) << 8;
        received.push_back(n);
        if (!discarded.load() && n >= kDiscardAt) {
          buffer.discardAll();
          discarded.store(true);
        }
        continue;
      }
      if (fed || late()) return;
      std::this_thread::yield();
    }
  });
  KeyQueue queue(buffer);
  auto keyOf = [](uint32_t n) {
    return Key{static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), false, 0};
  };
  uint32_t n = 0;
  for (; n < kKeys - 100; ++n) queue.add(keyOf(n));
  while (!discarded.load() && !late()) {
    queue.feed();
    std::this_thread::yield();
  }
  const uint32_t firstAfter = n;
  for (; n < kKeys; ++n) queue.add(keyOf(n));
  while (!queue.empty() && !late()) {
    queue.feed();
    std::this_thread::yield();
  }
  allFed.store(true);
  program.join();
  ASSERT_FALSE(late()) << "the keys did not get through";

  for (size_t i = 1; i < received.size(); ++i) ASSERT_LT(received[i - 1], received[i]) << i;
  uint32_t afterDiscard = 0;
  for (uint32_t key : received) afterDiscard += key >= firstAfter;
  EXPECT_EQ(afterDiscard, kKeys - firstAfter);
}

}  // namespace
}  // namespace host
