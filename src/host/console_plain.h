// The plain console: keys from standard input, the screen to standard output
// as a transcript, the error boxes on standard error. Used whenever standard
// input or standard output is not a terminal, so that
//   printf 'part.stl\npart.wrl\n' | stl-to-vrml1
// converts.
#pragma once

#include <string>

#include "host/console.h"
#include "host/text_screen.h"
#include "host/wakeup.h"

namespace host {

class PlainConsole final : public Console, public ScreenSink {
 public:
  PlainConsole(int inputFd, int outputFd, int errorFd);

  // Reads standard input in the character locale's encoding (UTF-8 in the
  // C locale) into the keyboard buffer: each character is one key, the code
  // that shows its glyph on the screen; ASCII and the control characters are
  // themselves, and "\n", "\r" and "\r\n" are each one Enter. A character
  // that no code shows, and bytes that are no text, are keys without a code,
  // which a name refuses. The end of the input after a partly
  // typed line is that line's Enter; at the next end no key can come any
  // more, and the program acts on that only when it waits for a key.
  void runEventLoop() override;

  // The caption and the text go to standard error; the answer comes from
  // standard input ("y"/"Y" Yes, "n"/"N" No, other bytes skipped) and the
  // end of input answers No.
  bool askYesNo(std::string_view caption, std::string_view text) override;
  void showCritical(std::string_view caption, std::string_view text) override;
  // One line on standard error, after the transcript so far: a script's
  // name changed by the line editor must not pass without a word.
  void noteLostCharacters(std::string_view note) override;
  // The box's wait for its answer ends at once, as No.
  void boxesWithdrawn() override { answerWake_.raise(); }
  void restore() override;

  // The transcript: the UTF-8 of the glyph of every character placed on the
  // screen, "\n" for every new line the screen makes. Before the program
  // waits for a key, the current row so far is written; the rest follows.
  void placed(uint8_t code) override;
  void newLine() override;
  void aboutToWait() override;

 private:
  // The caption, then the text, on standard error.
  void showBox(std::string_view caption, std::string_view text);
  void writeAll(int fd, std::string_view bytes);
  void flushTranscript();

  int inputFd_;
  int outputFd_;
  int errorFd_;
  Wakeup answerWake_;         // ends the box's wait between its looks for a key
  std::string pending_;       // transcript bytes not yet written
  bool lastWasNewLine_ = true;
};

}  // namespace host
