#include "converter/point_text_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "converter/point_line.h"
#include "host/run_control.h"

namespace converter {
namespace {

// The binary STL layout that the conversion reads: an 80-byte heading and
// the count, then records of 50 bytes, each a normal and three vertices of
// three 4-byte values, and 2 bytes of attributes.
constexpr int64_t kFirstRecord = 84;
constexpr int64_t kRecordBytes = 50;
constexpr int64_t kFirstVertex = 12;
constexpr int64_t kVertexBytes = 12;

// Below this many facets the threads cost more than they save.
constexpr int64_t kFewestFacets = 2000;
// The workers read the input a block of records at a time, and take the
// blocks in turn.
constexpr int64_t kBlockFacets = 256;
// 4608 slots of one cache line: 288 KiB, a few milliseconds of lines.
// Invariant: every slot has one writer. The lines that share a slot lie a
// multiple of kSlots apart, which is a whole number of rounds of blocks for
// one or two workers, so they fall to the same worker, which writes its
// lines in order. (Two workers sharing a slot could tear it: one still
// writing a line the program thread has passed, the other the line kSlots
// further on.)
constexpr uint64_t kSlots = 4608;
static_assert(kSlots % (3 * kBlockFacets * 2) == 0);
// How often a worker looks where the program thread is, and how far ahead
// of it a worker that fell behind starts again.
constexpr uint64_t kLookEvery = 32;
constexpr uint64_t kLead = 48;
constexpr auto kFirstPoll = std::chrono::microseconds(20);
constexpr auto kLongestPoll = std::chrono::microseconds(10'000);
constexpr auto kStopPoll = std::chrono::microseconds(20);
// How many lines ahead the program thread asks for its slot's cache line.
constexpr uint64_t kPrefetchAhead = 8;

constexpr uint64_t kNoLine = ~uint64_t{0};

}  // namespace

// One line's text, alone in its cache line. A worker fills it and then
// publishes `line` (release); the program thread reads the rest only after
// it saw its own line number there (acquire).
struct alignas(64) PointTextCache::Slot {
  std::atomic<uint64_t> line{kNoLine};
  uint32_t bits[3];
  uint8_t length;
  char items[kPointItemsLongest + 1];
};

PointTextCache::PointTextCache() {
  static_assert(sizeof(Slot) == 64, "one slot, one cache line");
}

PointTextCache::~PointTextCache() { stop(); }

void PointTextCache::start(int handle, int64_t facetCount) {
  stop();
  if (handle < 0) return;
  struct stat status {};
  int64_t facets = 0;
  if (::fstat(handle, &status) == 0 && S_ISREG(status.st_mode)) {
    facets = std::min<int64_t>(facetCount, (status.st_size - kFirstRecord) / kRecordBytes);
  }
  if (facets < kFewestFacets) {
    ::close(handle);
    return;
  }
  handle_ = handle;
  facets_ = facets;
  // Past every line that an earlier run's workers may have made ahead.
  firstLine_ = nextLine_.load(std::memory_order_relaxed) + kSlots;
  nextLine_.store(firstLine_, std::memory_order_relaxed);
  stopping_.store(false, std::memory_order_relaxed);
  try {
    if (slots_ == nullptr) slots_ = std::make_unique<Slot[]>(kSlots);
    if (records_ == nullptr) {
      records_ = std::make_unique_for_overwrite<char[]>(kWorkers * kBlockFacets * kRecordBytes);
    }
  } catch (const std::bad_alloc&) {
    return stop();
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  static_assert(kWorkers <= 2, "kSlots must be a whole number of rounds of blocks");
  workerCount_ = static_cast<int>(std::min<unsigned>(kWorkers, cores - 1));
  int started = 0;
  for (; started < workerCount_; ++started) {
    // Detached: the program may end while they run (a stop request, No in
    // an error box), and then no one waits for them.
    workersLive_.fetch_add(1, std::memory_order_relaxed);
    try {
      std::thread(&PointTextCache::work, this, started).detach();
    } catch (const std::system_error&) {
      workersLive_.fetch_sub(1, std::memory_order_relaxed);
      break;
    } catch (const std::bad_alloc&) {
      workersLive_.fetch_sub(1, std::memory_order_relaxed);
      break;
    }
  }
  // Whatever workers started make texts; the lines of the others are made
  // here.
  running_ = started != 0;
  if (!running_) stop();
}

void PointTextCache::stop() {
  stopping_.store(true, std::memory_order_relaxed);
  // Each worker ends within a block of records; what it did happens before
  // its count is taken off (release), and so before this returns.
  while (workersLive_.load(std::memory_order_acquire) != 0) {
    std::this_thread::sleep_for(kStopPoll);
  }
  running_ = false;
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
}

std::size_t PointTextCache::nextItems(float x, float y, float z, char* out) {
  if (!running_) return pointItemsText(x, y, z, out);
  const uint64_t line = nextLine_.load(std::memory_order_relaxed);  // only this thread stores it
  const Slot& slot = slots_[line % kSlots];
  __builtin_prefetch(&slots_[(line + kPrefetchAhead) % kSlots]);
  const uint32_t bits[3] = {std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y),
                            std::bit_cast<uint32_t>(z)};
  std::size_t length = 0;
  if (slot.line.load(std::memory_order_acquire) == line &&
      std::memcmp(slot.bits, bits, sizeof bits) == 0) {
    std::memcpy(out, slot.items, sizeof slot.items);
    length = slot.length;
    ++linesTaken_;
  } else {
    length = pointItemsText(x, y, z, out);
  }
  // The slot is done with: a worker may fill it again.
  nextLine_.store(line + 1, std::memory_order_release);
  return length;
}

// Worker `worker` takes the blocks whose number leaves that remainder. Hot:
// formats the point lines ahead (guarded by the conversion benchmark).
void PointTextCache::work(int worker) {
  // Locals: the members beside them change on the program thread.
  const uint64_t firstLine = firstLine_;
  const int64_t facets = facets_;
  const int64_t stride = workerCount_ * kBlockFacets;
  const int handle = handle_;
  char* const records = records_.get() + worker * kBlockFacets * kRecordBytes;
  Slot* const slots = slots_.get();
  auto done = [this] { return nextLine_.load(std::memory_order_acquire); };
  auto stopped = [this] {
    return stopping_.load(std::memory_order_relaxed) ||
           host::runState.stopRequest.load(std::memory_order_relaxed);
  };
  for (int64_t first = worker * kBlockFacets; first < facets && !stopped(); first += stride) {
    const int64_t count = std::min(kBlockFacets, facets - first);
    const uint64_t blockLine = firstLine + 3 * static_cast<uint64_t>(first);
    const uint64_t endLine = blockLine + 3 * static_cast<uint64_t>(count);
    uint64_t line = blockLine;
    if (const uint64_t now = done(); now > line) line = now + kLead;  // fell behind
    if (line >= endLine) continue;

    ssize_t got;
    do {
      got = ::pread(handle, records, static_cast<size_t>(count * kRecordBytes),
                    kFirstRecord + first * kRecordBytes);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) break;
    const int64_t whole = got / kRecordBytes;  // a part of a record is left to the program thread
    const uint64_t readEnd = blockLine + 3 * static_cast<uint64_t>(whole);

    uint64_t seen = done();
    for (; line < readEnd; ++line) {
      if (line % kLookEvery == 0) {
        seen = done();
        if (line < seen) line = std::min(seen + kLead, readEnd);
        if (line == readEnd) break;
      }
      // The ring is full: the program thread is busy elsewhere, or waits (an
      // error box, a pause), so the polls grow longer.
      for (auto poll = kFirstPoll; line >= seen + kSlots && !stopped();
           poll = std::min(2 * poll, kLongestPoll)) {
        std::this_thread::sleep_for(poll);
        seen = done();
      }
      if (line >= seen + kSlots) break;
      const uint64_t index = line - blockLine;
      const char* vertex = records + static_cast<int64_t>(index / 3) * kRecordBytes + kFirstVertex +
                           static_cast<int64_t>(index % 3) * kVertexBytes;
      uint32_t bits[3];
      std::memcpy(bits, vertex, sizeof bits);
      char items[kPointItemsCapacity];
      const std::size_t length =
          pointItemsText(std::bit_cast<float>(bits[0]), std::bit_cast<float>(bits[1]),
                         std::bit_cast<float>(bits[2]), items);
      Slot& slot = slots[line % kSlots];
      std::memcpy(slot.bits, bits, sizeof bits);
      std::memcpy(slot.items, items, sizeof slot.items);
      slot.length = static_cast<uint8_t>(length);
      slot.line.store(line, std::memory_order_release);
    }
    if (whole < count) break;  // the end of the file
  }
  workersLive_.fetch_sub(1, std::memory_order_release);
}

}  // namespace converter
