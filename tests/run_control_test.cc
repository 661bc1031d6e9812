// The pending error's rules and the error box's texts.
#include "host/run_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/console.h"

namespace {

using host::runState;

// Stands in for the console: each yes/no box is kept as "caption|text" and answered yes, so a test
// can read exactly what checkStatement showed and see the effect of a Yes answer.
class RecordingConsole : public host::Console {
 public:
  void runEventLoop() override {}
  bool askYesNo(std::string_view caption, std::string_view text) override {
    boxes.push_back(std::string(caption) + "|" + std::string(text));
    return true;
  }
  void showCritical(std::string_view, std::string_view) override {}
  std::vector<std::string> boxes;
};

class RunControlTest : public ::testing::Test {
 protected:
  // runState is global, so it is cleared and the recorder installed before each test; TearDown
  // removes the console first so nothing points at the fixture's recorder once it is gone.
  void SetUp() override {
    host::resetRunStateForTests();
    host::setActiveConsole(&console_);
  }
  void TearDown() override {
    host::setActiveConsole(nullptr);
    host::resetRunStateForTests();
  }
  RecordingConsole console_;
};

TEST_F(RunControlTest, RaiseErrorKeepsTheFirstCodeAndRaisesTheEventFlag) {
  struct Case {
    std::vector<int32_t> raised;
    uint32_t pending;
  };
  // Each row is traced in order, e.g. {-7, 75}: -7 is below 1 and is stored as 5; 75 then arrives
  // while 5 is pending and is dropped, leaving 5.
  const Case cases[] = {
      {{52}, 52},
      {{76, 52}, 76},   // a second error while one is pending is dropped
      {{0}, 5},         // a code below 1 becomes 5
      {{-7, 75}, 5},
      {{999}, 999},     // codes without a message are still recorded
  };
  for (const Case& c : cases) {
    // Reset per case, because a code left pending by the previous row would make this row's first
    // code be dropped.
    host::resetRunStateForTests();
    for (int32_t code : c.raised) host::raiseError(code);
    EXPECT_EQ(runState.pendingError.load(), c.pending);
    EXPECT_TRUE(runState.eventFlag.load());
  }
}

TEST_F(RunControlTest, CheckCallsNothingWithoutTheEventFlag) {
  // No error or pause was raised, so the event flag is down and the check must not open a box.
  host::checkStatement(10);
  EXPECT_TRUE(console_.boxes.empty());
}

TEST_F(RunControlTest, CheckReportsThePendingErrorUnderTheStatementLine) {
  host::raiseError(host::ErrorCode::kPathNotFound);
  // The statement line passed here shows up as "Line:72" in the box text; the recorder's automatic
  // yes then clears the code and the flag, so the later check has nothing to report.
  host::checkStatement(72);
  ASSERT_EQ(console_.boxes.size(), 1u);
  EXPECT_EQ(console_.boxes[0], "Unhandled Error #76|Line:72\nPath not found\nContinue?");
  EXPECT_EQ(runState.pendingError.load(), 0u);  // Yes clears it
  EXPECT_FALSE(runState.eventFlag.load());
  host::checkStatement(74);
  EXPECT_EQ(console_.boxes.size(), 1u);  // reported once
}

TEST_F(RunControlTest, BoxTexts) {
  struct Case {
    int32_t code;
    int32_t line;
    const char* caption;
    const char* text;
  };
  // Codes with no message of their own, here 15 and 300, fall back to "Unprintable error" while
  // the caption still shows the raw number.
  const Case cases[] = {
      {5, 177, "Unhandled Error #5", "Line:177\nIllegal function call\nContinue?"},
      {6, 116, "Unhandled Error #6", "Line:116\nOverflow\nContinue?"},
      {9, 200, "Unhandled Error #9", "Line:200\nSubscript out of range\nContinue?"},
      {52, 126, "Unhandled Error #52", "Line:126\nBad file name or number\nContinue?"},
      {53, 71, "Unhandled Error #53", "Line:71\nFile not found\nContinue?"},
      {54, 79, "Unhandled Error #54", "Line:79\nBad file mode\nContinue?"},
      {55, 72, "Unhandled Error #55", "Line:72\nFile already open\nContinue?"},
      {63, 118, "Unhandled Error #63", "Line:118\nBad record number\nContinue?"},
      {64, 71, "Unhandled Error #64", "Line:71\nBad file name\nContinue?"},
      {68, 71, "Unhandled Error #68", "Line:71\nDevice unavailable\nContinue?"},
      {70, 72, "Unhandled Error #70", "Line:72\nPermission denied\nContinue?"},
      {75, 239, "Unhandled Error #75", "Line:239\nPath/File access error\nContinue?"},
      {76, 72, "Unhandled Error #76", "Line:72\nPath not found\nContinue?"},
      {1, 7, "Unhandled Error #1", "Line:7\nNEXT without FOR\nContinue?"},
      {258, 7, "Unhandled Error #258", "Line:7\nInvalid handle\nContinue?"},
      {15, 7, "Unhandled Error #15", "Line:7\nUnprintable error\nContinue?"},
      {300, 7, "Unhandled Error #300", "Line:7\nUnprintable error\nContinue?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::runtimeErrorCaption(c.code), c.caption);
    EXPECT_EQ(host::runtimeErrorText(c.code, c.line), c.text);
  }
}

TEST_F(RunControlTest, CriticalCodes) {
  // The boundaries are checked on both sides: 516 to 518 are critical while 519, 500 and 501 are
  // not.
  for (int32_t code : {11, 502, 516, 517, 518}) EXPECT_TRUE(host::isCriticalCode(code)) << code;
  for (int32_t code : {5, 7, 52, 76, 500, 501, 519}) EXPECT_FALSE(host::isCriticalCode(code)) << code;
}

TEST_F(RunControlTest, PauseHoldsTheCheckUntilAKeyResumes) {
  // A pause raises the event flag like an error does, but no code is pending, so the check after
  // resuming shows no box.
  host::requestPause();
  EXPECT_TRUE(runState.eventFlag.load());
  EXPECT_TRUE(host::resumeIfSuspended());   // the key that resumes is consumed
  EXPECT_FALSE(host::resumeIfSuspended());  // later keys are ordinary keys
  host::checkStatement(118);
  EXPECT_TRUE(console_.boxes.empty());
}

}  // namespace
