// Point line texts made ahead. While the program thread reads the facets and
// writes their point lines in statement order, worker threads read the same
// vertices through a descriptor of their own and format their number items
// into a bounded ring. The text of a point is a pure function of its
// three bit patterns, and each entry of the ring carries the patterns it was
// made from: the program thread takes an entry only when they equal those of
// the point it writes, and formats the point itself otherwise. So the output
// never depends on the workers, which only save time; nothing they do can
// be seen but that.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace converter {

class PointTextCache {
 public:
  PointTextCache();
  ~PointTextCache();  // stops the workers
  PointTextCache(const PointTextCache&) = delete;
  PointTextCache& operator=(const PointTextCache&) = delete;

  // Starts the workers on `handle`, a descriptor of the binary STL input
  // that the cache closes, for at most `facetCount` facets. Point line k is
  // then taken to be vertex k % 3 of facet k / 3, counted from the line
  // after this call. Without a worker (a small count, an input that is no
  // regular file, no thread to be had) every text is made on the calling
  // thread.
  void start(int handle, int64_t facetCount);

  // Writes the three number items of the next point line into `out`
  // (kPointItemsCapacity bytes) and returns their length. Hot: three per
  // facet (guarded by the conversion benchmark).
  std::size_t nextItems(float x, float y, float z, char* out);

  // Stops the workers and waits for them to end; from then on every text is
  // made on the calling thread. Harmless when none runs.
  void stop();

  // The lines so far whose text came from the workers (for tests).
  int64_t linesTaken() const { return linesTaken_; }

 private:
  struct Slot;
  // Two workers keep ahead of the program thread; on a machine of fewer
  // than three cores they would take its time instead.
  static constexpr int kWorkers = 2;
  void work(int worker);

  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<char[]> records_;  // the workers' read buffers
  // Of the current run: the input, its facets and its first line.
  int handle_ = -1;
  int64_t facets_ = 0;
  uint64_t firstLine_ = 0;
  bool running_ = false;
  int workerCount_ = 0;
  std::atomic<int> workersLive_{0};
  std::atomic<bool> stopping_{false};
  // The next line the program thread writes: every line below it is done
  // with, so the workers may reuse their slots. Stored once a line, so it
  // has a cache line of its own, away from what the workers read often.
  alignas(64) std::atomic<uint64_t> nextLine_{0};
  int64_t linesTaken_ = 0;
};

}  // namespace converter
