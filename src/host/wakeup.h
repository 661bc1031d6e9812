// A wake-up that one thread raises and another waits for, alone or beside
// other descriptors in a poll: an eventfd. Raising it is async-signal-safe,
// so a signal handler may raise it too.
#pragma once

#include <chrono>

namespace host {

class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // Wakes the waiter, or its next wait when none waits now.
  void raise() const;
  // Waits until raised or `timeout` has passed, then lowers it.
  void wait(std::chrono::milliseconds timeout) const;
  // Lowers it without waiting, for a waiter that polls fd() itself.
  void lower() const;
  // Readable while raised; -1 when no eventfd could be had, and then a
  // wait is only a sleep of its timeout.
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace host
