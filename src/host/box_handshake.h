// The handshake by which a thread asks a console's event loop for a modal
// box and waits for its answer. One box at a time: a second asker waits for
// the first to be done. The asker gives up, as No, once its `withdrawn`
// holds (the run is being stopped and nobody is there to answer) or once the
// loop has closed the handshake for good.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "host/wakeup.h"

namespace host {

struct BoxQuestion {
  std::string caption;
  std::string text;
  bool yesNo = true;  // false: a single OK
};

class BoxHandshake {
 public:
  // `loop` is raised whenever the loop has something to look at: a question
  // asked or one given up.
  explicit BoxHandshake(const Wakeup& loop) : loop_(loop) {}

  // The asking side: waits for the answer, true for Yes (or OK). `withdrawn`
  // is looked at when the wait starts and at every wake().
  bool ask(BoxQuestion question, bool (*withdrawn)());
  // Any thread: a waiting asker looks at its `withdrawn` again.
  void wake();

  // The loop's side. The question asked and not yet taken, once.
  std::optional<BoxQuestion> take();
  // True while the question taken waits for its answer; false once its
  // asker has given up, and the box is to go.
  bool awaited() const;
  // The answer to the question taken; nothing when its asker has gone.
  void answer(bool yes);
  // No answer will come any more: every asker, now or later, gets No.
  void close();

 private:
  enum class Stage { kFree, kAsked, kTaken, kAnswered };

  const Wakeup& loop_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Stage stage_ = Stage::kFree;
  BoxQuestion question_;
  bool yes_ = false;
  bool closed_ = false;
};

}  // namespace host
