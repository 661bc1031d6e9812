// Every one of the 2^32 binary32 bit patterns through singleToText and
// through the reference, on all cores. Opt-in: about a minute on eight cores,
// so neither ctest nor CI runs it.
//
//   number_text_sweep [threads]
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "converter/number_text.h"
#include "support/number_text_reference.h"

// Each of the 2^32 patterns is checked exactly once, split over the threads; the exit status is 0
// only when no text differs from the reference.
int main(int argc, char** argv) {
  // A thread count that atoi reads as 0 (say "abc"), or a hardware count of 0, becomes 1 thread.
  const unsigned threadCount = std::max(
      1u, argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : std::thread::hardware_concurrency());
  constexpr uint64_t kPatterns = uint64_t{1} << 32;
  // 2^20 patterns per chunk gives 4096 chunks to share out among the threads.
  constexpr uint64_t kChunk = uint64_t{1} << 20;

  std::atomic<uint64_t> nextChunk{0};
  std::atomic<uint64_t> checked{0};
  std::atomic<uint64_t> mismatches{0};
  std::mutex printing;
  const auto start = std::chrono::steady_clock::now();

  auto work = [&] {
    // fetch_add gives each chunk to one thread only; each thread's last call goes past 2^32, which
    // a 64-bit counter holds without wrapping.
    for (uint64_t first; (first = nextChunk.fetch_add(kChunk)) < kPatterns;) {
      for (uint64_t bits = first; bits < first + kChunk; ++bits) {
        const float value = std::bit_cast<float>(static_cast<uint32_t>(bits));
        char buffer[converter::kNumberTextCapacity];
        const std::string text(buffer, converter::singleToText(value, buffer));
        const std::string expected = testsupport::referenceSingleText(value);
        // Every mismatch is counted, but only the first 20 are printed, and the mutex keeps their
        // lines from mixing.
        if (text != expected && mismatches.fetch_add(1) < 20) {
          const std::lock_guard lock(printing);
          std::printf("mismatch 0x%08" PRIx64 ": \"%s\", expected \"%s\"\n", bits, text.c_str(),
                      expected.c_str());
        }
      }
      checked += kChunk;
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < threadCount; ++i) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("checked %" PRIu64 " values, %" PRIu64 " mismatches, %.1f s on %u threads\n",
              checked.load(), mismatches.load(), seconds, threadCount);
  return mismatches == 0 ? 0 : 1;
}
