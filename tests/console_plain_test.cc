// The plain console end to end: the real binary with its standard input,
// output and error on pipes (or its input on a terminal and its output on a
// pipe), real files in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "support/run_binary.h"
#include "support/stl_fixture.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::runBinary;
using testsupport::RunningProgram;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string box(int code, int line, const char* message) {
  return "Unhandled Error #" + std::to_string(code) + "\nLine:" + std::to_string(line) + "\n" +
         message + "\nContinue?\n";
}

const char* const kInputPrompt = " ENTER STL (.STL) file: \n? ";
const char* const kOutputPrompt =
    " ENTER Virtual Reality Modeling Language (.WRL) file (output): \n? ";
const char* const kClosingPrompt = " Done!\n\nPress any key to continue";

std::string oneFacetMesh() {
  testsupport::StlFacet f;
  f.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  return testsupport::stlBytes({f});
}

// With standard output piped and the keys still to come, each prompt is on
// standard output before the program waits: the "? " of both names and the
// closing prompt. The transcript keeps the bytes of a run whose keys were
// all there from the start. The first name comes split inside its "é", as
// two reads of standard input may give it.
TEST(ConsolePlain, ShowsEachPromptBeforeItWaitsForAKey) {
  TempDir dir;
  const std::string input = dir.file("café.stl");
  const std::string output = dir.file("out.wrl");
  writeFile(input, oneFacetMesh());
  const size_t split = input.find("\xa9");

  RunningProgram p;
  ASSERT_TRUE(p.waitUntil([&] { return endsWith(p.out, kInputPrompt); })) << p.out;
  p.type(input.substr(0, split));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  p.type(input.substr(split) + "\n");
  ASSERT_TRUE(p.waitUntil([&] { return endsWith(p.out, kOutputPrompt); })) << p.out;
  p.type(output + "\n");
  ASSERT_TRUE(p.waitUntil([&] { return endsWith(p.out, kClosingPrompt); })) << p.out;
  EXPECT_TRUE(p.running());
  p.type("x");
  EXPECT_EQ(p.finish().exitStatus, 0);
  EXPECT_EQ(p.err, "");

  const std::string converted = readFile(output);
  EXPECT_NE(converted.find("IndexedFaceSet"), std::string::npos);
  std::filesystem::remove(output);
  const RunResult atOnce = runBinary(input + "\n" + output + "\n");
  EXPECT_EQ(p.out, atOnce.out);
  EXPECT_EQ(readFile(output), converted);
}

// An error box is on standard error before its answer is read.
TEST(ConsolePlain, ShowsTheBoxBeforeItReadsTheAnswer) {
  TempDir dir;
  writeFile(dir.file("in.stl"), oneFacetMesh());
  RunningProgram p;
  ASSERT_TRUE(p.waitUntil([&] { return endsWith(p.out, kInputPrompt); })) << p.out;
  p.type(dir.file("in.stl") + "\n" + dir.file("missing/out.wrl") + "\n");
  const std::string expected = box(76, 72, "Path not found");
  ASSERT_TRUE(p.waitUntil([&] { return p.err == expected; })) << p.err;
  EXPECT_TRUE(p.running());
  p.type("n");
  EXPECT_EQ(p.finish().exitStatus, 1);
  EXPECT_EQ(p.out.find("Done!"), std::string::npos);
}

// Standard input shared with a parent that made it non-blocking: a read
// that finds nothing yet is waited out, never taken for the end of input.
TEST(ConsolePlain, NonBlockingInputIsWaitedFor) {
  TempDir dir;
  writeFile(dir.file("in.stl"), oneFacetMesh());
  testsupport::RunOptions options;
  options.nonBlockingInput = true;
  RunningProgram p(options);
  ASSERT_TRUE(p.waitUntil([&] { return endsWith(p.out, kInputPrompt); })) << p.out;
  p.type(dir.file("in.stl") + "\n");
  ASSERT_TRUE(p.waitUntil([&] { return endsWith(p.out, kOutputPrompt); })) << p.out;
  p.type(dir.file("out.wrl") + "\n");
  p.endInput();
  const RunResult r = p.finish();
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(endsWith(r.out, std::string(kClosingPrompt) + "\n")) << r.out;
  EXPECT_NE(readFile(dir.file("out.wrl")).find("IndexedFaceSet"), std::string::npos);
}

// The end of the input after a partly typed line ends that line as Enter
// would; only the next end is the end of the keys.
TEST(ConsolePlain, EndOfInputEndsAPartlyTypedLine) {
  const struct {
    const char* name;
    const char* between;  // after the input name
    const char* after;    // after the output name
  } cases[] = {
      {"line feeds", "\n", "\n"},
      {"no line end after the last name", "\n", ""},
      {"carriage returns", "\r", ""},
      {"carriage return and line feed", "\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("in.stl"), oneFacetMesh());
    const std::string in = dir.file("in.stl"), out = dir.file("out.wrl");
    const RunResult r = runBinary(in + c.between + out + c.after);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("? " + out + "\n\n\n " + in + " > " + out + "\n"), std::string::npos)
        << r.out;
    EXPECT_TRUE(endsWith(r.out, std::string(kClosingPrompt) + "\n")) << r.out;
    EXPECT_TRUE(fileExists(out));
  }

  // The first end gives the input name its Enter; the second, met at the
  // output prompt, ends the run there.
  TempDir dir;
  writeFile(dir.file("in.stl"), oneFacetMesh());
  const RunResult r = runBinary(dir.file("in.stl"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(endsWith(r.out, "? " + dir.file("in.stl") + "\n" + kOutputPrompt + "\n")) << r.out;
  EXPECT_EQ(r.out.find("Done!"), std::string::npos);
  EXPECT_FALSE(fileExists(dir.file("out.wrl")));
}

// Every control code that a name can hold is written as its picture, code 0
// as its blank: standard output holds no control byte but the line ends,
// and the file's name is what the transcript shows.
TEST(ConsolePlain, TranscriptShowsControlCodesAsTheirPictures) {
  TempDir dir;
  writeFile(dir.file("in.stl"), oneFacetMesh());
  std::string typed = dir.path() + "/";
  for (int code = 0; code < 32; ++code) {
    // Bell, Backspace, Tab, line feed and carriage return act as keys.
    if (code != 7 && code != 8 && code != 9 && code != 10 && code != 13) {
      typed += static_cast<char>(code);
    }
  }
  typed += "\x7f.wrl";
  // 11, 12 and 28 to 31 add nothing to the line.
  const std::string shown = dir.path() + "/ ☺☻♥♦♣♠♫☼►◄↕‼¶§▬↨↑↓→←⌂.wrl";

  const RunResult r = runBinary(dir.file("in.stl") + "\n" + typed + "\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.out.find("? " + shown + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" > " + shown + "\n"), std::string::npos) << r.out;
  for (size_t i = 0; i < r.out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(r.out[i]);
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7f))
        << "byte " << int(byte) << " at " << i;
  }
  EXPECT_TRUE(fileExists(shown));
}

// Keys from a terminal and the screen through a pipe (`stl-to-vrml1 | cat`):
// the "? " stands there before anything is typed, and Ctrl+D after a partly
// typed name gives it its Enter. The terminal hands over the typed part at
// the first Ctrl+D and reports the end of input at the second; the third,
// at the closing prompt, is the end of the keys.
TEST(ConsolePlain, TerminalKeysWithThePipedScreen) {
  if (!testsupport::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  writeFile(dir.file("in.stl"), oneFacetMesh());
  const std::string script = dir.file("piped.sh");
  writeFile(script, std::string("#!/bin/sh\n'") + CONVERTER_BINARY + "' | cat\n");
  chmod(script.c_str(), 0755);
  testsupport::TmuxOptions options;
  options.binary = script;
  testsupport::TmuxSession s(options);

  // Rows lose their trailing spaces: the cursor shows the one after "?".
  ASSERT_TRUE(s.waitForRow(11, "?")) << s.describe();
  ASSERT_TRUE(testsupport::TmuxSession::waitFor([&] { return s.cursor().column == 3; }))
      << s.describe();
  s.sendText(dir.file("in.stl"));
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitForText("(output):")) << s.describe();
  ASSERT_TRUE(testsupport::TmuxSession::waitFor([&] { return s.cursor().column == 3; }))
      << s.describe();
  s.sendText(dir.file("out.wrl"));
  s.sendKeys({"C-d"});
  s.sendKeys({"C-d"});
  ASSERT_TRUE(s.waitForText("Press any key to continue")) << s.describe();
  EXPECT_TRUE(s.waitForText(" Done!")) << s.describe();
  s.sendKeys({"C-d"});
  EXPECT_EQ(s.waitForExit(), 0) << s.describe();
  EXPECT_TRUE(fileExists(dir.file("out.wrl")));
}

// A decomposed letter in a script is the composed letter; a character that
// no code shows still answers the closing prompt, as any key does.
TEST(ConsolePlain, DecomposedLettersComposeAndAnyKeyEndsTheClosingPrompt) {
  TempDir dir;
  writeFile(dir.file("café.stl"), oneFacetMesh());
  RunningProgram p;
  p.type(dir.file("cafe\xcc\x81.stl") + "\n" + dir.file("out.wrl") + "\n");
  ASSERT_TRUE(p.waitUntil([&] { return endsWith(p.out, kClosingPrompt); })) << p.out << p.err;
  p.type("€");
  EXPECT_EQ(p.finish().exitStatus, 0) << p.err;
  EXPECT_NE(p.out.find("? " + dir.file("café.stl") + "\n"), std::string::npos) << p.out;
  EXPECT_EQ(p.err, "");
  EXPECT_TRUE(fileExists(dir.file("out.wrl")));
}

}  // namespace
