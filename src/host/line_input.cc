#include "host/line_input.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <thread>

#include "host/code_page_437.h"
#include "host/console.h"
#include "host/keyboard_buffer.h"
#include "host/run_control.h"
#include "host/text_encoding.h"
#include "host/text_screen.h"

namespace host {

namespace {

constexpr uint8_t kBell = 7;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;
constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr size_t kMaxLength = 255;
constexpr size_t kTabWidth = 8;
// Keys come in bursts (a pipe's keys 15 at a time, as the buffer frees):
// right after a key the next is looked for soon, and the wait grows to the
// longest poll while none comes.
constexpr auto kFirstPoll = std::chrono::milliseconds(1);
constexpr auto kLongestPoll = std::chrono::milliseconds(10);
// The line as entered is kept for the note on what it lost, up to this many
// bytes of UTF-8; a line longer still is shown cut.
constexpr size_t kLongestNote = 2048;

// Line feed, vertical tab, form feed and 28 to 31 add nothing to the line.
constexpr bool isIgnored(uint8_t code) {
  return (code >= 10 && code <= 12) || (code >= 28 && code <= 31);
}

// The one field of `line`, or nothing when the line is not a single field: a
// comma outside quotes starts a second one, and nothing may follow a closing
// quote. A quote opens a field only as the line's first character.
std::optional<std::string_view> fieldOf(std::string_view line) {
  if (line.empty() || line.front() != kQuote) {
    if (line.find(kComma) != std::string_view::npos) return std::nullopt;
    return line;
  }
  const size_t close = line.find(kQuote, 1);
  if (close == std::string_view::npos) return line.substr(1);
  if (close + 1 != line.size()) return std::nullopt;
  return line.substr(1, close - 1);
}

// The typed line and the screens it is shown on. Invariant: the live screen
// is the start state with the line placed on it character by character, then
// the line break of a bell that found a wrap pending, so a redraw (or a
// replay for the sink) from the start state reproduces it.
class LineEditor {
 public:
  LineEditor(TextScreen& screen, const TextScreen::Snapshot& start, TextScreen& work,
             std::string& variable)
      : screen_(screen), start_(start), work_(work), variable_(variable) {}

  size_t length() const { return length_; }

  enum class Added { kYes, kFull, kRefused };

  Added add(uint8_t code) {
    if (length_ == kMaxLength) return Added::kFull;
    line_[length_++] = static_cast<char>(code);
    const auto field = fieldOf(text());
    if (!field) {
      // Refused: the key is never shown, but the redraw still undoes a
      // bell's line break.
      --length_;
      redraw();
      return Added::kRefused;
    }
    screen_.placeCharacter(code);
    bellBrokeWrap_ = false;
    variable_.assign(*field);
    return Added::kYes;
  }

  // The line's last character with `mark` over it, when the code page has
  // that letter. The line stays one field: only letters change.
  bool composeLast(char32_t mark) {
    if (length_ == 0) return false;
    const auto composed = composeWithMark(static_cast<uint8_t>(line_[length_ - 1]), mark);
    if (!composed) return false;
    backspace();
    add(*composed);
    return true;
  }

  // True when a refused character would have followed a closing quote.
  bool quoteClosed() const {
    return length_ > 1 && line_[0] == kQuote && text().find(kQuote, 1) != std::string_view::npos;
  }

  // The bell's line break when it finds a wrap pending: the only change to
  // the screen that is not the line itself.
  void bell() {
    bellBrokeWrap_ = screen_.cursor().wrapPending || bellBrokeWrap_;
    const char code = static_cast<char>(kBell);
    screen_.printToScreen({&code, 1}, false);
  }

  void backspace() {
    if (length_ == 0) return;
    --length_;
    redraw();
    // Every beginning of a valid line is valid.
    variable_.assign(*fieldOf(text()));
  }

  // Tells `sink` of the line as the screen shows it now, as if it had been
  // typed with the sink attached; the editing itself stays out of it.
  void replayTo(ScreenSink* sink) {
    if (sink == nullptr) return;
    work_.restore(start_);
    work_.setSink(sink);
    placeLine(work_);
    if (bellBrokeWrap_) work_.breakPendingWrap();
    work_.setSink(nullptr);
  }

 private:
  std::string_view text() const { return {line_.data(), length_}; }

  void placeLine(TextScreen& on) const {
    for (size_t i = 0; i < length_; ++i) on.placeCharacter(static_cast<uint8_t>(line_[i]));
  }

  // Built on the working copy and then shown at once, so the console never
  // draws a half-made line; undoes any scroll and brings back a pending wrap.
  void redraw() {
    work_.restore(start_);
    placeLine(work_);
    screen_.restore(work_.snapshot());
    bellBrokeWrap_ = false;
  }

  TextScreen& screen_;
  const TextScreen::Snapshot& start_;
  TextScreen& work_;
  std::string& variable_;
  std::array<char, kMaxLength> line_{};
  size_t length_ = 0;
  bool bellBrokeWrap_ = false;  // since the last character or redraw
};

// What a line lost of what was entered, for the console where nobody sees
// a key refused: the line as its keys came, and why characters are missing
// from the name.
class LossNote {
 public:
  enum Loss : unsigned {
    kNotInCodePage = 1,
    kNotText = 2,
    kComma = 4,
    kAfterQuote = 8,
    kTooLong = 16,
    kControl = 32,
  };

  void entered(const Key& key) {
    if (text_.size() > kLongestNote) return;
    if (!key.hasCode()) {
      appendShownUtf8(key.uncoded, text_);
    } else if (!key.twoByte) {
      appendGlyphUtf8(key.code, text_);
    }
    if (text_.size() > kLongestNote) text_ += "...";
  }
  void lost(Loss why) { losses_ |= why; }

  // Nothing when nothing was lost.
  std::string text(std::string_view field) const {
    if (losses_ == 0) return {};
    static constexpr std::pair<Loss, const char*> kReasons[] = {
        {kNotInCodePage, "characters outside code page 437"},
        {kNotText, "bytes that are not text"},
        {kComma, "a comma outside double quotes"},
        {kAfterQuote, "characters after the closing quote"},
        {kTooLong, "characters beyond the 255th"},
        {kControl, "control characters"},
    };
    std::string note = "Name entered as \"" + text_ + "\" taken as \"" + glyphsToUtf8(field) +
                       "\"; left out: ";
    const char* separator = "";
    for (const auto& [loss, reason] : kReasons) {
      if ((losses_ & loss) == 0) continue;
      note += separator;
      note += reason;
      separator = ", ";
    }
    note += ".";
    return note;
  }

 private:
  std::string text_;
  unsigned losses_ = 0;
};

void ringBell() {
  if (Console* console = activeConsole()) console->ringBell();
}

}  // namespace

void inputLine(TextScreen& screen, KeyboardBuffer& keys, std::string& variable, bool lineBreak) {
  if (errorPending()) return;

  std::unique_ptr<TextScreen::Snapshot> start;
  try {
    start = std::make_unique<TextScreen::Snapshot>(screen.snapshot());
  } catch (const std::bad_alloc&) {
    raiseError(ErrorCode::kOutOfMemoryScreenCopy);
    return;
  }
  std::unique_ptr<TextScreen> work;
  try {
    work = std::make_unique<TextScreen>();
  } catch (const std::bad_alloc&) {
    raiseError(ErrorCode::kOutOfMemoryWorkingCopy);
    return;
  }

  const bool wasVisible = screen.cursorVisible();
  screen.setCursorVisible(true);
  // Before the first key is looked for: what stands before the field
  // (the "? ") must be seen while the user types.
  screen.aboutToWait();
  ScreenSink* const sink = screen.sink();
  screen.setSink(nullptr);
  variable.clear();

  LineEditor editor(screen, *start, *work, variable);
  auto finish = [&] {
    editor.replayTo(sink);
    screen.setSink(sink);
  };

  size_t owedSpaces = 0;
  bool lastKeyAdded = false;
  LossNote note;
  bool closeRequested = false;
  auto poll = kFirstPoll;
  for (;;) {
    std::optional<Key> key;
    const bool owed = owedSpaces > 0;  // a space of a Tab, not a key
    if (owed) {
      --owedSpaces;
      key = Key::character(' ');
    } else {
      key = keys.pop();
      if (!key && !closeRequested && keys.exhausted()) {
        // Standard input has ended: no key can come, so the run must end.
        requestEndOfInput();
        closeRequested = true;
      }
    }

    if (stopRequested()) {
      finish();
      screen.setCursorVisible(wasVisible);
      return;
    }
    if (!key) {
      std::this_thread::sleep_for(poll);
      poll = std::min(2 * poll, kLongestPoll);
      continue;
    }
    poll = kFirstPoll;
    // A combining mark composes only with the letter that the key just
    // before it added: the two are one key press, split by the terminal.
    const bool afterAddedLetter = lastKeyAdded;
    lastKeyAdded = false;
    if (key->twoByte) continue;
    if (!owed && !(key->hasCode() && key->code == kEnter)) note.entered(*key);

    if (!key->hasCode()) {
      if (isCombiningMark(key->uncoded) && afterAddedLetter && editor.composeLast(key->uncoded)) {
        lastKeyAdded = true;
        continue;
      }
      ringBell();
      note.lost(key->uncoded == Key::kNotText ? LossNote::kNotText : LossNote::kNotInCodePage);
      continue;
    }
    const uint8_t code = key->code;
    if (code == kEnter) {
      finish();
      if (lineBreak) screen.printToScreen({}, true);
      screen.setCursorVisible(wasVisible);
      if (Console* console = activeConsole(); console != nullptr) {
        if (const std::string text = note.text(variable); !text.empty()) {
          console->noteLostCharacters(text);
        }
      }
      return;
    }
    if (code == kBackspace) {
      editor.backspace();
    } else if (code == kTab) {
      owedSpaces = kTabWidth - editor.length() % kTabWidth;
    } else if (code == kBell) {
      editor.bell();
      note.lost(LossNote::kControl);
    } else if (isIgnored(code)) {
      note.lost(LossNote::kControl);
    } else {
      switch (editor.add(code)) {
        case LineEditor::Added::kYes: lastKeyAdded = true; break;
        case LineEditor::Added::kFull:
          if (!owed) note.lost(LossNote::kTooLong);
          break;
        case LineEditor::Added::kRefused:
          note.lost(editor.quoteClosed() ? LossNote::kAfterQuote : LossNote::kComma);
          break;
      }
    }
  }
}

void inputLine(std::string& variable, bool lineBreak) {
  inputLine(textScreen(), keyboardBuffer(), variable, lineBreak);
}

}  // namespace host
