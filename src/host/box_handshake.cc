#include "host/box_handshake.h"

#include <utility>

namespace host {

bool BoxHandshake::ask(BoxQuestion question, bool (*withdrawn)()) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stage_ == Stage::kFree || closed_ || withdrawn(); });
  if (stage_ != Stage::kFree || closed_ || withdrawn()) return false;
  question_ = std::move(question);
  stage_ = Stage::kAsked;
  loop_.raise();
  changed_.wait(lock, [&] { return stage_ == Stage::kAnswered || closed_ || withdrawn(); });
  const bool yes = stage_ == Stage::kAnswered && yes_;
  // Given up or answered, the box is done with: the loop takes it down, and
  // the next asker may go.
  stage_ = Stage::kFree;
  changed_.notify_all();
  loop_.raise();
  return yes;
}

void BoxHandshake::wake() {
  // Under the lock, so that an asker between its look and its wait cannot
  // miss it.
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

std::optional<BoxQuestion> BoxHandshake::take() {
  std::lock_guard lock(mutex_);
  if (stage_ != Stage::kAsked) return std::nullopt;
  stage_ = Stage::kTaken;
  return question_;
}

bool BoxHandshake::awaited() const {
  std::lock_guard lock(mutex_);
  return stage_ == Stage::kTaken;
}

void BoxHandshake::answer(bool yes) {
  std::lock_guard lock(mutex_);
  if (stage_ != Stage::kTaken) return;
  yes_ = yes;
  stage_ = Stage::kAnswered;
  changed_.notify_all();
}

void BoxHandshake::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

}  // namespace host
