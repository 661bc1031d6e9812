// Arbitrary keys typed into the line editor, from an arbitrary start state
// of the screen. Whatever the keys, the line it keeps is one valid field of
// at most 255 characters, the variable holds that field, and the screen and
// the transcript are exactly what printing the line from the start state
// gives.
//
// Input: two bytes that set how much is printed before the editor starts
// (which puts the cursor anywhere, with a pending wrap or at the bottom of
// the view), then one key per byte; a zero byte makes the next byte the scan
// code of a key without a character. The first Enter ends the line; one is
// added when the keys hold none.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/keyboard_buffer.h"
#include "host/line_input.h"
#include "host/run_control.h"
#include "host/text_screen.h"

namespace {

using host::Key;
using host::TextScreen;

constexpr uint8_t kBell = 7;
constexpr uint8_t kEnter = 13;
constexpr size_t kMaxLength = 255;
// The longest run printed before the editor starts: more than a full view.
constexpr size_t kMaxLead = 2100;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "line input check failed: %s\n", what);
  std::abort();
}

// What a screen tells its sink, in order; -1 stands for a new line.
class RecordingSink final : public host::ScreenSink {
 public:
  void placed(uint8_t code) override { events.push_back(code); }
  void newLine() override { events.push_back(-1); }
  std::vector<int> events;
};

std::vector<Key> keysOf(const uint8_t* data, size_t size) {
  std::vector<Key> keys;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (i + 1 < size) keys.push_back(Key::extended(data[++i]));
      continue;
    }
    // The bell is printed as a text, and a text takes a pending wrap: after
    // a line that ends in column 80 it moves the cursor down a row, so the
    // screen is no longer a replay of the line alone.
    if (data[i] == kBell) continue;
    keys.push_back(Key::character(data[i]));
    if (data[i] == kEnter) return keys;
  }
  keys.push_back(Key::character(kEnter));
  return keys;
}

// Types `keys` into `buffer` as a console would, a buffer's worth at a time.
class Typist {
 public:
  Typist(host::KeyboardBuffer& buffer, const std::vector<Key>& keys)
      : buffer_(buffer), keys_(keys) {}
  void refill() {
    while (next_ < keys_.size() && buffer_.push(keys_[next_])) ++next_;
  }

 private:
  host::KeyboardBuffer& buffer_;
  const std::vector<Key>& keys_;
  size_t next_ = 0;
};

Typist* typist = nullptr;

// The field a line holds: a quote as its first character opens a quoted
// field, whose quotes are not part of it.
bool fieldOf(std::string_view line, std::string& field) {
  if (line.empty() || line.front() != '"') {
    field = line;
    return line.find(',') == std::string_view::npos;
  }
  const size_t close = line.find('"', 1);
  if (close == std::string_view::npos) {
    field = line.substr(1);
    return true;
  }
  field = line.substr(1, close - 1);
  return close + 1 == line.size();
}

}  // namespace

// The editor waits for a key with sleep_for, which comes here: the wait is
// where the typist types, so a run needs no second thread, never waits and
// always takes the same path.
extern "C" int nanosleep(const timespec*, timespec*) {
  if (typist != nullptr) typist->refill();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  host::resetRunStateForTests();
  const size_t lead = (data[0] | static_cast<size_t>(data[1]) << 8) % (kMaxLead + 1);
  const std::vector<Key> keys = keysOf(data + 2, size - 2);

  TextScreen screen;
  screen.printToScreen(std::string(lead, '.'), false);
  const TextScreen::Snapshot start = screen.snapshot();
  RecordingSink live;
  screen.setSink(&live);

  host::KeyboardBuffer buffer;
  std::string variable = "before";
  Typist keyboard(buffer, keys);
  keyboard.refill();
  typist = &keyboard;
  host::inputLine(screen, buffer, variable, true);
  typist = nullptr;
  if (buffer.pop()) fail("a key was left in the buffer after Enter");
  if (screen.sink() != &live) fail("the screen's sink was not put back");
  if (screen.cursorVisible()) fail("the cursor was left visible");

  // The line as the editor showed it: every character placed, in order.
  std::string line;
  for (const int event : live.events) {
    if (event >= 0) line += static_cast<char>(event);
  }
  if (line.size() > kMaxLength) fail("the line is longer than 255 characters");
  for (const char c : line) {
    const auto code = static_cast<uint8_t>(c);
    if (code == kBell || code == 8 || code == 9 || (code >= 10 && code <= 13) ||
        (code >= 28 && code <= 31))
      fail("the line holds a key that edits or is ignored");
  }
  std::string field;
  if (!fieldOf(line, field)) fail("the line is not one field");
  if (variable != field) fail("the variable does not hold the line's field");

  TextScreen replay;
  replay.restore(start);
  RecordingSink replayed;
  replay.setSink(&replayed);
  replay.printToScreen(line, true);
  const TextScreen::Snapshot shown = screen.snapshot();
  const TextScreen::Snapshot expected = replay.snapshot();
  if (shown.cells != expected.cells) fail("the screen's cells differ from a replay of the line");
  if (!(shown.cursor == expected.cursor)) fail("the cursor differs from a replay of the line");
  if (shown.viewTop != expected.viewTop || shown.viewBottom != expected.viewBottom)
    fail("the view changed");
  if (live.events != replayed.events) fail("the transcript differs from a replay of the line");
  return 0;
}
