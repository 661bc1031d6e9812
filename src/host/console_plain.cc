#include "host/console_plain.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "host/code_page_437.h"
#include "host/keyboard_buffer.h"
#include "host/run_control.h"
#include "host/text_encoding.h"

namespace host {
namespace {

constexpr uint8_t kEnter = 13;
constexpr auto kAnswerPoll = std::chrono::milliseconds(10);

// Nothing asks the reader to give up: the process ends around it.
const std::atomic<bool> kNeverGiveUp{false};

// Waits until `fd` is ready for `events`: a descriptor shared with a parent
// may have been made non-blocking, and then its calls do not wait. False
// when a stop request has ended the wait, or `fd` cannot be waited for.
bool waitUntilReady(int fd, short events) {
  pollfd ready{fd, events, 0};
  for (;;) {
    if (poll(&ready, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
    if (stopRequested()) return false;
  }
}

// Once the run is being stopped, a write that would wait is not begun: the
// process ends around it.
bool wouldWaitAfterStop(int fd) {
  if (!stopRequested()) return false;
  pollfd ready{fd, POLLOUT, 0};
  return poll(&ready, 1, 0) == 0;
}

}  // namespace

PlainConsole::PlainConsole(int inputFd, int outputFd, int errorFd)
    : inputFd_(inputFd), outputFd_(outputFd), errorFd_(errorFd) {}

void PlainConsole::runEventLoop() {
  KeyboardBuffer& keys = keyboardBuffer();
  // A pipe must lose nothing: wait while the buffer is full.
  auto type = [&keys](Key key) { keys.pushWaiting(key, kNeverGiveUp); };
  unsigned char buffer[4096];
  InputDecoder decoder;
  bool afterCarriageReturn = false;
  bool lineOpen = false;  // bytes have come since the last line end
  for (;;) {
    const ssize_t n = read(inputFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Not the end: the input is non-blocking and has nothing yet.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilReady(inputFd_, POLLIN)) {
      continue;
    }
    if (n <= 0) {
      if (!lineOpen) break;
      // As line-reading tools do. On a terminal this is Ctrl+D after a
      // partly typed line, and reading goes on after it; a character that
      // this end cut short is lost.
      if (decoder.midCharacter()) type(Key::withoutCode(Key::kNotText));
      type(Key::character(kEnter));
      lineOpen = false;
      decoder = InputDecoder{};
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const unsigned char byte = buffer[i];
      if (byte == '\n' && afterCarriageReturn) {
        afterCarriageReturn = false;
        continue;
      }
      const bool lineEnd = byte == '\n' || byte == '\r';
      afterCarriageReturn = byte == '\r';
      lineOpen = !lineEnd;
      const InputDecoder::Decoded d = decoder.push(byte);
      // Still a key, which the name refuses, so that it can say what it lost.
      if (d.lost) type(Key::withoutCode(Key::kNotText));
      if (!d.character) continue;
      if (lineEnd) {
        type(Key::character(kEnter));
      } else if (const std::optional<uint8_t> code = unicodeToCp437(*d.character)) {
        type(Key::character(*code));
      } else {
        type(Key::withoutCode(*d.character));
      }
    }
  }
  keys.markInputEnded();
  // The process ends from the housekeeping thread.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

bool PlainConsole::askYesNo(std::string_view caption, std::string_view text) {
  showBox(caption, text);
  KeyboardBuffer& keys = keyboardBuffer();
  for (;;) {
    if (auto key = keys.pop()) {
      if (key->twoByte) continue;
      if (key->code == 'y' || key->code == 'Y') return true;
      if (key->code == 'n' || key->code == 'N') return false;
      continue;
    }
    if (keys.exhausted()) return false;  // never wait for an answer that cannot come
    if (boxWithdrawn()) return false;    // nor for one that nobody will give
    answerWake_.wait(kAnswerPoll);
  }
}

void PlainConsole::showCritical(std::string_view caption, std::string_view text) {
  showBox(caption, text);
}

void PlainConsole::showBox(std::string_view caption, std::string_view text) {
  flushTranscript();
  std::string box(caption);
  box += '\n';
  box += text;
  box += '\n';
  writeAll(errorFd_, box);
}

void PlainConsole::noteLostCharacters(std::string_view note) {
  flushTranscript();
  std::string line(note);
  line += '\n';
  writeAll(errorFd_, line);
}

void PlainConsole::restore() {
  // End the transcript with a line end so that a shell prompt starts afresh.
  if (!lastWasNewLine_) pending_ += '\n';
  lastWasNewLine_ = true;
  flushTranscript();
}

void PlainConsole::placed(uint8_t code) {
  appendGlyphUtf8(code, pending_);
  lastWasNewLine_ = false;
}

void PlainConsole::newLine() {
  pending_ += '\n';
  lastWasNewLine_ = true;
  flushTranscript();
}

void PlainConsole::aboutToWait() { flushTranscript(); }

void PlainConsole::flushTranscript() {
  writeAll(outputFd_, pending_);
  pending_.clear();
}

// A stalled reader (a pager that waits) holds a write until a stop request
// interrupts it; the bytes written so far stay.
void PlainConsole::writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (wouldWaitAfterStop(fd)) return;
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilReady(fd, POLLOUT)) continue;
    if (n <= 0) return;  // a closed transcript must not stop the conversion
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace host
