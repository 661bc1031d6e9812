// The counted loop of the module's routines: the running value, the limit
// and the step in double precision; the single-precision counter receives
// the running value as each pass begins, and the next running value is the
// counter plus the step. So a bound below the start gives no pass, and a
// counter past 2^24 can no longer advance.
#pragma once

namespace converter {

struct CountedLoop {
  double running;
  double limit;
  double step;

  explicit CountedLoop(double bound) : CountedLoop(1, bound, 1) {}
  CountedLoop(double start, double bound, double by) : running(start), limit(bound), step(by) {}

  bool pass(float& counter) {
    if (step > 0 ? running > limit : running < limit) return false;
    counter = static_cast<float>(running);
    return true;
  }
  void next(float counter) { running = static_cast<double>(counter) + step; }
};

}  // namespace converter
