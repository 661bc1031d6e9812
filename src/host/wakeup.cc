#include "host/wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace host {

Wakeup::Wakeup() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wakeup::~Wakeup() {
  if (fd_ >= 0) close(fd_);
}

void Wakeup::raise() const {
  const uint64_t one = 1;
  // A full counter is raised already.
  if (fd_ >= 0 && write(fd_, &one, sizeof one) < 0) return;
}

void Wakeup::wait(std::chrono::milliseconds timeout) const {
  if (fd_ < 0) {
    std::this_thread::sleep_for(timeout);
    return;
  }
  pollfd ready{fd_, POLLIN, 0};
  // A signal that cuts the wait short only makes the caller look sooner.
  if (poll(&ready, 1, static_cast<int>(timeout.count())) > 0) lower();
}

void Wakeup::lower() const {
  uint64_t count = 0;
  if (fd_ >= 0 && read(fd_, &count, sizeof count) < 0) return;  // not raised
}

}  // namespace host
