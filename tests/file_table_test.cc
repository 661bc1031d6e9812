// Numbered files on real files in a temporary folder: opening and its
// failures, positioned reads, text and number items, buffered output and its
// failures, closing.
#include "host/file_table.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/run_control.h"
#include "support/temp_dir.h"

namespace {

using host::ErrorCode;
using host::FileAccess;
using host::LockClause;
using host::FileMode;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

uint32_t pendingCode() { return host::runState.pendingError.load(); }
uint32_t codeOf(ErrorCode code) { return static_cast<uint32_t>(code); }

struct stat statusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// Runs `body` in a child process and returns its exit status (-1 when it did
// not exit). The child ends with _exit, so nothing of the test runner runs
// twice.
int inChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A disk that holds `bytes` per file, for the child process that calls it: a
// write past them fails (EFBIG) rather than ending the process. Returns the
// limit there was, to give the room back.
rlim_t limitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  const rlim_t before = limit.rlim_cur;
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  return before;
}

class FileTableTest : public ::testing::Test {
 protected:
  void SetUp() override { host::resetRunStateForTests(); }
  void TearDown() override {
    host::resetRunStateForTests();
    files.closeFile(0, false);  // a file whose flush fails raises here
    host::resetRunStateForTests();
  }

  void openInput(const std::string& name, int32_t number) {
    files.openFile(name, FileMode::kBinary, FileAccess::kNone, LockClause::kNone, number);
  }
  void openOutput(const std::string& name, int32_t number) {
    files.openFile(name, FileMode::kOutput, FileAccess::kWrite, LockClause::kNone, number);
  }
  // The target starts as "x" bytes, so an untouched target shows.
  std::string read(int32_t number, int64_t position, int32_t count = 4) {
    std::string target(static_cast<size_t>(std::max(count, 0)), 'x');
    files.getFromFile(number, position, host::describeBytes(target.data(), count), true);
    return target;
  }
  void print(int32_t number, std::string_view text, bool lineBreak = false) {
    files.printToFile(number, text, false, false, lineBreak);
  }

  testsupport::TempDir dir;
  host::FileTable& files = host::fileTable();
};

TEST_F(FileTableTest, FailedOpenRaisesTheReasonsCodeAndLeavesTheNumberFree) {
  writeFile(dir.file("plain"), "DATA");
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);
  const int socketHandle = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketName = dir.file("socket");
  ASSERT_LT(socketName.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketName.c_str());
  ASSERT_EQ(::bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    const char* what;
    FileMode mode;
    std::string name;
    int32_t number;
    ErrorCode code;
  };
  const Case cases[] = {
      {"missing input in an existing folder", FileMode::kBinary, dir.file("in.stl"), 12,
       ErrorCode::kFileNotFound},
      {"missing input named without a folder", FileMode::kBinary, "no-such-input.stl", 12,
       ErrorCode::kFileNotFound},
      {"missing input at the root", FileMode::kBinary, "/no-such-input.stl", 12,
       ErrorCode::kFileNotFound},
      {"a link to a missing input", FileMode::kBinary, dir.file("dangling"), 12,
       ErrorCode::kFileNotFound},
      {"input in a missing folder", FileMode::kBinary, dir.file("none/in.stl"), 12,
       ErrorCode::kPathNotFound},
      {"input named as a missing folder", FileMode::kBinary, dir.file("none/"), 12,
       ErrorCode::kPathNotFound},
      {"output in a missing folder", FileMode::kOutput, dir.file("none/out.wrl"), 13,
       ErrorCode::kPathNotFound},
      {"a file used as a folder", FileMode::kBinary, dir.file("plain/in.stl"), 12,
       ErrorCode::kPathNotFound},
      {"empty input name", FileMode::kBinary, "", 12, ErrorCode::kPathNotFound},
      {"empty output name", FileMode::kOutput, "", 13, ErrorCode::kPathNotFound},
      {"a folder as input", FileMode::kBinary, dir.file("folder"), 12,
       ErrorCode::kPermissionDenied},
      {"a folder as output", FileMode::kOutput, dir.file("folder"), 13,
       ErrorCode::kPermissionDenied},
      {"a socket as input", FileMode::kBinary, socketName, 12, ErrorCode::kDeviceUnavailable},
      {"a socket as output", FileMode::kOutput, socketName, 13, ErrorCode::kDeviceUnavailable},
      {"a name too long", FileMode::kBinary, dir.file(std::string(300, 'n')), 12,
       ErrorCode::kFileNotFound},
      {"a link to itself", FileMode::kOutput, dir.file("loop"), 13, ErrorCode::kFileNotFound},
      {"number 0", FileMode::kBinary, dir.file("plain"), 0, ErrorCode::kBadFileNameOrNumber},
      {"number -1", FileMode::kOutput, dir.file("plain"), -1, ErrorCode::kBadFileNameOrNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::resetRunStateForTests();
    const FileAccess access = c.mode == FileMode::kOutput ? FileAccess::kWrite : FileAccess::kNone;
    files.openFile(c.name, c.mode, access, LockClause::kNone, c.number);
    EXPECT_EQ(pendingCode(), codeOf(c.code));
    EXPECT_EQ(files.record(c.number), nullptr);
    host::resetRunStateForTests();
    read(c.number, 1);
    EXPECT_EQ(pendingCode(), codeOf(ErrorCode::kBadFileNameOrNumber));
  }
  EXPECT_EQ(readFile(dir.file("plain")), "DATA");
  // A failed input open creates nothing.
  for (const std::string& name : {dir.file("in.stl"), std::string("no-such-input.stl"),
                                  std::string("/no-such-input.stl"), dir.file("nowhere")}) {
    EXPECT_FALSE(fileExists(name)) << name;
  }
  ::close(socketHandle);
}

// Permissions do not bite as root, so each case runs in a child as "nobody".
TEST_F(FileTableTest, AccessThatTheSystemRefusesAsAnOrdinaryUser) {
  constexpr int kWrongAccessFlags = 201;
  constexpr int kWrongBytes = 202;
  constexpr int kCannotDropRoot = 203;
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

  struct Case {
    const char* what;
    mode_t folderBits;
    std::optional<mode_t> fileBits;  // none: no file
    FileMode mode;
    bool readable;
    bool writable;
    ErrorCode code;  // of the opening, or else of a read at position 1
  };
  const Case cases[] = {
      {"read-only input opens on the second attempt, reads work", 0755, 0444, FileMode::kBinary,
       true, false, ErrorCode::kNone},
      {"write-only input opens on the third attempt, reads fail", 0755, 0222, FileMode::kBinary,
       false, true, ErrorCode::kPathFileAccessError},
      {"input without any access: the third attempt's reason", 0755, 0000, FileMode::kBinary,
       false, false, ErrorCode::kPermissionDenied},
      {"missing input in a read-only folder", 0555, std::nullopt, FileMode::kBinary, false, false,
       ErrorCode::kFileNotFound},
      {"input in a folder that may not be searched", 0666, 0666, FileMode::kBinary, false, false,
       ErrorCode::kPermissionDenied},
      {"read-only file as output", 0755, 0444, FileMode::kOutput, false, true,
       ErrorCode::kPermissionDenied},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir.file("case" + std::to_string(index++));
    const std::string name = folder + "/in.stl";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    if (c.fileBits) {
      writeFile(name, "ABCD");
      ASSERT_EQ(::chmod(name.c_str(), *c.fileBits), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folderBits), 0);

    const int status = inChild([&] {
      if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        return kCannotDropRoot;
      if (c.mode == FileMode::kBinary) {
        openInput(name, 12);
      } else {
        openOutput(name, 13);
      }
      if (pendingCode() != 0) return static_cast<int>(pendingCode());
      const host::OpenFileRecord* record = files.record(c.mode == FileMode::kBinary ? 12 : 13);
      if (record->readable != c.readable || record->writable != c.writable)
        return kWrongAccessFlags;
      if (c.mode == FileMode::kOutput) return 0;
      const std::string bytes = read(12, 1);
      if (pendingCode() != 0) return static_cast<int>(pendingCode());
      return bytes == "ABCD" ? 0 : kWrongBytes;
    });
    ::chmod(folder.c_str(), 0755);
    if (status == kCannotDropRoot) GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(status, static_cast<int>(c.code));
  }
}

TEST_F(FileTableTest, ReadsAtPositions) {
  writeFile(dir.file("in.bin"), "ABCDEFGHIJ");
  openInput(dir.file("in.bin"), 12);
  ASSERT_EQ(pendingCode(), 0u);
  const std::string zeros(4, '\0');

  struct Case {
    int64_t position;
    int32_t count;
    std::string target;
    bool endOfFile;
    int64_t offset;
    ErrorCode code;
  };
  // In order: each row starts from the state the row above left.
  const Case cases[] = {
      {1, 4, "ABCD", false, 4, ErrorCode::kNone},
      {9, 4, std::string("IJ\0\0", 4), true, 10, ErrorCode::kNone},  // across the end
      {7, 4, "GHIJ", false, 10, ErrorCode::kNone},                    // a whole read clears it
      {11, 4, zeros, true, 10, ErrorCode::kNone},                     // just past the end
      {3, 0, "", false, 2, ErrorCode::kNone},
      {100, 4, zeros, true, 99, ErrorCode::kNone},  // far past the end
      {3, -2, "", false, 2, ErrorCode::kNone},      // a negative length reads nothing
      {2, 9, std::string("BCDEFGHIJ"), false, 10, ErrorCode::kNone},
      {0, 4, "xxxx", false, 10, ErrorCode::kBadRecordNumber},  // target and record untouched
      {-5, 4, "xxxx", false, 10, ErrorCode::kBadRecordNumber},
      {std::numeric_limits<int64_t>::min(), 4, "xxxx", false, 10, ErrorCode::kBadRecordNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.position) + ", count " + std::to_string(c.count));
    host::resetRunStateForTests();
    EXPECT_EQ(read(12, c.position, c.count), c.target);
    EXPECT_EQ(pendingCode(), codeOf(c.code));
    EXPECT_EQ(files.record(12)->endOfFile, c.endOfFile);
    EXPECT_EQ(files.record(12)->offset, c.offset);
  }
}

// The read-ahead must give what one system read per value gives, at every
// position and length: in block, across block edges, backwards, past the end.
TEST_F(FileTableTest, ReadsMatchTheFileAtAnyPositionAndLength) {
  std::mt19937 random(1234);
  std::string content(3 * 65536 + 123, '\0');
  for (char& byte : content) byte = static_cast<char>(random());
  writeFile(dir.file("in.bin"), content);
  openInput(dir.file("in.bin"), 12);
  ASSERT_EQ(pendingCode(), 0u);
  const auto size = static_cast<int64_t>(content.size());

  auto check = [&](int64_t position, int32_t count) {
    const int64_t start = position - 1;
    const int64_t available = std::clamp<int64_t>(size - start, 0, count);
    std::string expected = content.substr(static_cast<size_t>(std::min(start, size)),
                                          static_cast<size_t>(available));
    expected.resize(static_cast<size_t>(count), '\0');
    const std::string got = read(12, position, count);
    ASSERT_EQ(pendingCode(), 0u);
    ASSERT_TRUE(got == expected) << "position " << position << ", count " << count;
    ASSERT_EQ(files.record(12)->endOfFile, available < count) << "position " << position;
    ASSERT_EQ(files.record(12)->offset, start + available) << "position " << position;
  };
  // The conversion's pattern: a count, then twelve values per 50-byte record.
  check(81, 4);
  for (int64_t record = 85; record <= size + 50; record += 50)
    for (int64_t value = 0; value < 12; ++value) check(record + 4 * value, 4);
  const int32_t counts[] = {1, 3, 4, 50, 65535, 65536, 65537, 200000};
  for (int i = 0; i < 2000; ++i) {
    const int64_t position = 1 + static_cast<int64_t>(random() % (content.size() + 100));
    check(position, counts[random() % std::size(counts)]);
  }
  // Around 64 KiB from a read at the start: where a read-ahead block that
  // starts there ends.
  for (int64_t edge = 65536 - 5; edge <= 65536 + 5; ++edge) {
    check(1, 4);
    check(edge, 4);
  }
}

TEST_F(FileTableTest, ReadsPastTheEndSeeTheFileGrow) {
  const std::string name = dir.file("in.bin");
  writeFile(name, "ABCD");
  openInput(name, 12);
  EXPECT_EQ(read(12, 5), std::string(4, '\0'));
  writeFile(name, "ABCDEFGH");
  EXPECT_EQ(read(12, 5), "EFGH");
  EXPECT_FALSE(files.record(12)->endOfFile);
}

// A read goes to the file that the number names now, whichever was read
// before under that number or another.
TEST_F(FileTableTest, ReadsFollowTheFileThatTheNumberNamesNow) {
  writeFile(dir.file("a.bin"), "AAAAaaaa");
  writeFile(dir.file("b.bin"), "BBBBbbbb");
  openInput(dir.file("a.bin"), 12);
  openInput(dir.file("b.bin"), 3);
  EXPECT_EQ(read(12, 1), "AAAA");
  EXPECT_EQ(read(3, 5), "bbbb");
  EXPECT_EQ(read(12, 5), "aaaa");
  files.closeFile(12, true);
  EXPECT_EQ(read(12, 1), "xxxx");
  EXPECT_EQ(pendingCode(), codeOf(ErrorCode::kBadFileNameOrNumber));
  host::resetRunStateForTests();
  openInput(dir.file("b.bin"), 12);
  EXPECT_EQ(read(12, 1), "BBBB");
  EXPECT_EQ(files.record(12)->offset, 4);
  EXPECT_EQ(pendingCode(), 0u);
}

TEST_F(FileTableTest, WrongNumbersAndModes) {
  const std::string input = dir.file("in.bin");
  const std::string output = dir.file("out.txt");
  const std::string other = dir.file("other");
  writeFile(input, "DATA");
  openInput(input, 1);
  openOutput(output, 2);
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  openInput(dir.file("pipe"), 3);
  ASSERT_EQ(pendingCode(), 0u);

  struct Case {
    const char* what;
    std::function<std::string()> operation;  // a read's target, or ""
    std::string result;
    ErrorCode code;
  };
  auto printed = [&](int32_t number) {
    print(number, "abc", true);
    return std::string();
  };
  auto opened = [&](FileMode mode, int32_t number) {
    mode == FileMode::kBinary ? openInput(other, number) : openOutput(other, number);
    return std::string();
  };
  const Case cases[] = {
      {"read of a number never opened", [&] { return read(7, 1); }, "xxxx",
       ErrorCode::kBadFileNameOrNumber},
      {"read of number 0", [&] { return read(0, 1); }, "xxxx", ErrorCode::kBadFileNameOrNumber},
      {"write to a number never opened", [&] { return printed(7); }, "",
       ErrorCode::kBadFileNameOrNumber},
      {"write to number -1", [&] { return printed(-1); }, "", ErrorCode::kBadFileNameOrNumber},
      {"read of an output file", [&] { return read(2, 1); }, "xxxx", ErrorCode::kBadFileMode},
      {"write to a binary file", [&] { return printed(1); }, "", ErrorCode::kBadFileMode},
      {"read where the system refuses to move", [&] { return read(3, 1); }, "xxxx",
       ErrorCode::kBadFileMode},
      {"binary open of an open number", [&] { return opened(FileMode::kBinary, 1); }, "",
       ErrorCode::kFileAlreadyOpen},
      {"output open of an open number", [&] { return opened(FileMode::kOutput, 2); }, "",
       ErrorCode::kFileAlreadyOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::resetRunStateForTests();
    EXPECT_EQ(c.operation(), c.result);
    EXPECT_EQ(pendingCode(), codeOf(c.code));
  }
  host::resetRunStateForTests();
  files.flushAll();
  EXPECT_EQ(readFile(input), "DATA");
  EXPECT_EQ(readFile(output), "");
  EXPECT_FALSE(fileExists(other));
}

TEST_F(FileTableTest, WhileAnErrorIsPendingNothingHappensButFlushing) {
  writeFile(dir.file("in.bin"), "DATA");
  openInput(dir.file("in.bin"), 1);
  openOutput(dir.file("out.txt"), 2);
  print(2, "abc");
  host::raiseError(ErrorCode::kOverflow);

  openInput(dir.file("new"), 3);
  EXPECT_FALSE(fileExists(dir.file("new")));
  EXPECT_EQ(read(1, 1), "xxxx");
  print(2, "def", true);
  EXPECT_EQ(files.record(2)->offset, 3);
  files.closeFile(1, true);
  files.closeFile(0, false);
  EXPECT_NE(files.record(1), nullptr);
  EXPECT_NE(files.record(2), nullptr);
  EXPECT_EQ(pendingCode(), codeOf(ErrorCode::kOverflow));

  // After No in the error box the files are never closed; the output must
  // still hold what was written.
  files.flushAll();
  EXPECT_EQ(readFile(dir.file("out.txt")), "abc");
  EXPECT_EQ(pendingCode(), codeOf(ErrorCode::kOverflow));
}

TEST_F(FileTableTest, TextAndNumberItems) {
  struct Item {
    std::string text;
    bool number = false;
    bool zone = false;
    bool lineBreak = false;
  };
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::string bytes;
    int64_t column;
  };
  const Case cases[] = {
      {"a number item ends with one space", {{"1.5", true}}, "1.5 ", 5},
      {"a text item is its text alone", {{"abc"}}, "abc", 4},
      {"an empty text with a line break", {{"", false, false, true}}, "\r\n", 1},
      {"a text with a line break", {{"Shape {", false, false, true}}, "Shape {\r\n", 1},
      {"a number with a line break", {{"-7", true, false, true}}, "-7 \r\n", 1},
      {"numbers in a row", {{"1", true}, {"2", true}, {"3", true}}, "1 2 3 ", 7},
      {"LF leaves the column", {{"ab\ncd"}}, "ab\ncd", 5},
      {"CR sets column 1", {{"abc\rd"}}, "abc\rd", 2},
      {"TAB counts as one column", {{"\t"}}, "\t", 2},
      {"empty text writes nothing", {{""}}, "", 1},
      {"zone item: spaces to column 15", {{"ab", false, true}}, std::string("ab") + std::string(12, ' '), 15},
      {"zone item: one space reaches column 15",
       {{"abcdefghijklm", false, true}},
       "abcdefghijklm ",
       15},
      {"zone item already on a zone: a whole zone more",
       {{"abcdefghijklmn", false, true}},
       std::string("abcdefghijklmn") + std::string(14, ' '),
       29},
      {"number and zone item", {{"7", true, true}}, std::string("7") + std::string(13, ' '), 15},
      {"zones count from the last CR",
       {{"xyz\rab", false, true}},
       std::string("xyz\rab") + std::string(12, ' '),
       15},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.file(std::string("out") + std::to_string(index++));
    openOutput(name, 13);
    for (const Item& item : c.items)
      files.printToFile(13, item.text, item.number, item.zone, item.lineBreak);
    EXPECT_EQ(pendingCode(), 0u);
    EXPECT_EQ(files.record(13)->column, c.column);
    EXPECT_EQ(files.record(13)->offset, static_cast<int64_t>(c.bytes.size()));
    files.closeFile(13, true);
    EXPECT_EQ(readFile(name), c.bytes);
  }
}

// A statement's items appended in one go leave what the items one by one
// leave (bytes, offset, column, error), wherever the buffer stands: the
// append is made only when no hand-over can come in between, and otherwise
// the items go one by one. On /dev/full every hand-over fails.
TEST_F(FileTableTest, AStatementAppendedWholeWritesWhatItsItemsWrite) {
  struct Statement {
    const char* what;
    std::vector<std::string> numbers;
    std::string end;
    bool lineBreak;
  };
  const Statement statements[] = {
      {"a point line", {" 1.234568E+07", "-.001", " 42"}, ",", true},
      {"a coordIndex value", {" 123456"}, ",", false},
  };
  const std::string indent(18, ' ');
  for (const Statement& statement : statements) {
    const std::string lead = statement.lineBreak ? indent : "";
    std::string whole = lead;
    for (const std::string& number : statement.numbers) whole += number + " ";
    whole += statement.end;
    const auto length = static_cast<int64_t>(whole.size()) + (statement.lineBreak ? 2 : 0);
    auto byItems = [&](int32_t number) {
      if (!lead.empty()) print(number, lead);
      for (const std::string& n : statement.numbers) {
        files.printToFile(number, n, true, false, false);
      }
      print(number, statement.end, statement.lineBreak);
    };
    auto inOneGo = [&](int32_t number) {
      if (!files.appendIfRoom(number, whole, statement.lineBreak)) byItems(number);
    };
    for (const bool full : {false, true}) {
      for (int64_t before = 65536 - length - 3; before <= 65536 + 1; ++before) {
        SCOPED_TRACE(std::string(statement.what) + (full ? " on /dev/full" : "") + " after " +
                     std::to_string(before) + " bytes");
        struct Result {
          uint32_t code;
          int64_t offset;
          int64_t column;
          std::string bytes;
        };
        auto run = [&](int32_t number, const std::function<void(int32_t)>& write) {
          host::resetRunStateForTests();
          const std::string name = full ? "/dev/full" : dir.file("out" + std::to_string(number));
          openOutput(name, number);
          print(number, std::string(static_cast<size_t>(before), 'v'));
          const uint32_t codeBefore = pendingCode();
          host::resetRunStateForTests();
          write(number);
          Result result{pendingCode() + 1000 * codeBefore, files.record(number)->offset,
                        files.record(number)->column, ""};
          host::resetRunStateForTests();
          files.closeFile(number, true);  // on /dev/full this fails too
          host::resetRunStateForTests();
          if (!full) result.bytes = readFile(name);
          return result;
        };
        const Result items = run(13, byItems);
        const Result whole = run(14, inOneGo);
        EXPECT_EQ(whole.code, items.code);
        EXPECT_EQ(whole.offset, items.offset);
        EXPECT_EQ(whole.column, items.column);
        EXPECT_TRUE(whole.bytes == items.bytes);
      }
    }
  }
  // Nothing is appended while an error is pending, nor to a file that is
  // no open output.
  openOutput(dir.file("out"), 13);
  openInput(dir.file("in"), 12);
  EXPECT_FALSE(files.appendIfRoom(12, "abc", false));
  EXPECT_FALSE(files.appendIfRoom(14, "abc", false));
  EXPECT_FALSE(files.appendIfRoom(0, "abc", false));
  host::raiseError(ErrorCode::kOverflow);
  EXPECT_FALSE(files.appendIfRoom(13, "abc", true));
  EXPECT_EQ(files.record(13)->offset, 0);
}

TEST_F(FileTableTest, OutputOpenEmptiesOnlyAFileWithData) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // none: no file
  };
  const Case cases[] = {{"missing file is created", std::nullopt},
                        {"empty file is left unchanged", ""},
                        {"file with data is emptied", "old data"}};
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.file("out" + std::to_string(index++));
    struct stat before {};
    if (c.before) {
      writeFile(name, *c.before);
      const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), longAgo, 0), 0);
      before = statusOf(name);
    }
    openOutput(name, 13);
    ASSERT_EQ(pendingCode(), 0u);
    EXPECT_EQ(readFile(name), "");
    if (c.before && c.before->empty()) {
      const struct stat after = statusOf(name);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    }
    files.closeFile(13, true);
  }
}

// Emptying the output would destroy the input when both name one file.
TEST_F(FileTableTest, OutputNamingAnOpenFileIsRefusedBeforeEmptyingIt) {
  const std::string name = dir.file("in.stl");
  ASSERT_EQ(::symlink("in.stl", dir.file("link").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  struct Case {
    const char* what;
    FileMode firstMode;
    std::string outputName;
  };
  const Case cases[] = {
      {"the same name", FileMode::kBinary, name},
      {"a dot folder in the name", FileMode::kBinary, dir.path() + "/./in.stl"},
      {"a doubled separator", FileMode::kBinary, dir.path() + "//in.stl"},
      {"a way through a subfolder", FileMode::kBinary, dir.path() + "/sub/../in.stl"},
      {"a symbolic link", FileMode::kBinary, dir.file("link")},
      {"a hard link", FileMode::kBinary, dir.file("hard")},
      {"two outputs", FileMode::kOutput, name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::resetRunStateForTests();
    files.closeFile(0, false);
    ::unlink(dir.file("hard").c_str());
    writeFile(name, "solid cube");
    ASSERT_EQ(::link(name.c_str(), dir.file("hard").c_str()), 0);
    const std::string expected = c.firstMode == FileMode::kBinary ? "solid cube" : "";
    files.openFile(name, c.firstMode, FileAccess::kNone, LockClause::kNone, 12);
    ASSERT_EQ(pendingCode(), 0u);

    openOutput(c.outputName, 13);
    EXPECT_EQ(pendingCode(), codeOf(ErrorCode::kFileAlreadyOpen));
    EXPECT_EQ(files.record(13), nullptr);
    EXPECT_EQ(readFile(name), expected);
  }
}

TEST_F(FileTableTest, AFailedSystemWriteRaisesItsCodeWhereTheBufferIsHandedOver) {
  struct Case {
    const char* what;
    std::function<void()> handOver;
    bool closes;
  };
  const Case cases[] = {
      {"closing the file", [&] { files.closeFile(13, true); }, true},
      {"closing all files", [&] { files.closeFile(0, false); }, true},
      {"flushing all files", [&] { files.flushAll(); }, false},
      {"filling the buffer",
       [&] {
         const std::string item(1000, 'v');
         for (int i = 0; i < 100 && pendingCode() == 0; ++i) print(13, item);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::resetRunStateForTests();
    openOutput("/dev/full", 13);
    print(13, "abc", true);
    ASSERT_EQ(pendingCode(), 0u);
    c.handOver();
    EXPECT_EQ(pendingCode(), codeOf(ErrorCode::kPathFileAccessError));
    if (c.closes) {
      EXPECT_EQ(files.record(13), nullptr);
    } else {
      EXPECT_EQ(files.record(13)->offset, 0);  // the system took nothing
      host::resetRunStateForTests();
      files.closeFile(13, true);
    }
  }
}

TEST_F(FileTableTest, AWriteTheDiskCannotHoldKeepsWhatTheSystemTook) {
  constexpr rlim_t kLimit = 100000;
  constexpr int kWrongOffset = 201;
  const std::string name = dir.file("out.txt");
  std::string written;
  for (int i = 0; written.size() < 2 * kLimit; ++i) written += std::to_string(i) + " ";

  // The size limit stays in the child.
  const int status = inChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLimit, kLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    openOutput(name, 13);
    for (size_t at = 0; at < written.size() && pendingCode() == 0; at += 7)
      print(13, std::string_view(written).substr(at, 7));
    if (files.record(13)->offset != static_cast<int64_t>(kLimit)) return kWrongOffset;
    return static_cast<int>(pendingCode());
  });
  EXPECT_EQ(status, static_cast<int>(codeOf(ErrorCode::kPathFileAccessError)));
  EXPECT_TRUE(readFile(name) == written.substr(0, kLimit));
}

// A hand-over that fails while another error waits for its box keeps its
// bytes, whose own failure would be dropped behind that error: once there is
// room again they arrive whole, and a failure that persists is reported at
// the next hand-over.
TEST_F(FileTableTest, AFailedHandOverBehindAPendingErrorLosesNothing) {
  constexpr rlim_t kLimit = 100;
  const std::string name = dir.file("out.txt");
  const std::string written(1000, 'w');

  const int status = inChild([&] {
    const rlim_t roomy = limitFileSize(kLimit);
    openOutput(name, 13);
    print(13, written);
    host::raiseError(ErrorCode::kBadFileNameOrNumber);
    files.flushAll();  // as the check before a box does
    if (pendingCode() != codeOf(ErrorCode::kBadFileNameOrNumber)) return 1;
    host::resetRunStateForTests();  // the box is answered Yes
    limitFileSize(roomy);
    print(13, "!");
    files.closeFile(13, true);
    return static_cast<int>(pendingCode());
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(readFile(name) == written + "!") << readFile(name).size() << " bytes";

  openOutput("/dev/full", 13);
  print(13, "abc");
  host::raiseError(ErrorCode::kBadFileNameOrNumber);
  files.flushAll();
  EXPECT_EQ(pendingCode(), codeOf(ErrorCode::kBadFileNameOrNumber));
  host::resetRunStateForTests();
  files.flushAll();
  EXPECT_EQ(pendingCode(), codeOf(ErrorCode::kPathFileAccessError));
}

// The first write statement of a new output is handed over at its end: its
// first item raises the event flag, whose check flushes. After a failed
// hand-over each item reaches the system at once, so each failing write
// raises its own code and each write that fits is on disk when it returns.
TEST_F(FileTableTest, AfterAFailedHandOverEachItemIsHandedOverAtOnce) {
  openOutput("/dev/full", 13);
  EXPECT_FALSE(host::runState.eventFlag.load());
  print(13, "abc");
  EXPECT_TRUE(host::runState.eventFlag.load());
  EXPECT_EQ(pendingCode(), 0u);
  files.flushAll();  // as the check after the statement does
  EXPECT_EQ(pendingCode(), codeOf(ErrorCode::kPathFileAccessError));
  for (const bool lineBreak : {false, true}) {
    host::resetRunStateForTests();
    files.printToFile(13, "1.5", true, false, lineBreak);
    EXPECT_EQ(pendingCode(), codeOf(ErrorCode::kPathFileAccessError));
    EXPECT_EQ(files.record(13)->offset, 0);
  }
  host::resetRunStateForTests();
  EXPECT_FALSE(files.appendIfRoom(13, "abc", true));
  files.closeFile(13, true);

  constexpr rlim_t kLimit = 100;
  const std::string name = dir.file("out.txt");
  const int status = inChild([&] {
    const rlim_t roomy = limitFileSize(kLimit);
    openOutput(name, 13);
    print(13, std::string(70000, 'w'));  // fills the buffer: its hand-over fails
    if (pendingCode() != codeOf(ErrorCode::kPathFileAccessError)) return 1;
    host::resetRunStateForTests();
    print(13, "x");
    if (pendingCode() != codeOf(ErrorCode::kPathFileAccessError)) return 2;
    host::resetRunStateForTests();
    limitFileSize(roomy);  // room again
    print(13, "yz", true);
    if (pendingCode() != 0) return 3;
    if (readFile(name) != std::string(kLimit, 'w') + "yz\r\n") return 4;
    if (files.record(13)->offset != static_cast<int64_t>(kLimit) + 4) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// Another process's run holds a file: an input with a shared lock, an
// output with an exclusive one. Opening it as an output would empty it under
// that run, and reading an output that is still being written would give a
// half-written mesh: both are refused with 70 and leave the file as it is.
// Any number of runs read one input. Once the first has ended, the file is
// free. Devices take no lock: both runs open them.
TEST_F(FileTableTest, AFileHeldByAnotherProcessIsRefusedAndLeftAsItIs) {
  constexpr FileMode kIn = FileMode::kBinary;
  constexpr FileMode kOut = FileMode::kOutput;
  struct Case {
    const char* what;
    std::string name;
    FileMode first;
    FileMode second;
    ErrorCode code;
  };
  const Case cases[] = {
      {"output, then output", dir.file("out.wrl"), kOut, kOut, ErrorCode::kPermissionDenied},
      {"output with data before, then output", dir.file("old.wrl"), kOut, kOut,
       ErrorCode::kPermissionDenied},
      {"input, then output", dir.file("in.stl"), kIn, kOut, ErrorCode::kPermissionDenied},
      {"output, then input", dir.file("out.wrl"), kOut, kIn, ErrorCode::kPermissionDenied},
      {"input, then input", dir.file("in.stl"), kIn, kIn, ErrorCode::kNone},
      {"/dev/null, output then output", "/dev/null", kOut, kOut, ErrorCode::kNone},
      {"/dev/null, input then output", "/dev/null", kIn, kOut, ErrorCode::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::resetRunStateForTests();
    writeFile(dir.file("old.wrl"), "old data");
    writeFile(dir.file("in.stl"), "mesh");
    const bool regular = c.name != "/dev/null";
    const std::string held = c.first == kOut ? "first run" : "mesh";
    int heldPipe[2];
    int goOn[2];
    ASSERT_EQ(::pipe(heldPipe), 0);
    ASSERT_EQ(::pipe(goOn), 0);
    const pid_t first = ::fork();
    if (first == 0) {
      files.openFile(c.name, c.first, FileAccess::kNone, LockClause::kNone, 13);
      if (c.first == kOut) print(13, "first run");
      files.flushAll();
      char answer = pendingCode() == 0 ? 'h' : 'f';
      if (::write(heldPipe[1], &answer, 1) != 1 || ::read(goOn[0], &answer, 1) != 1) ::_exit(1);
      ::_exit(0);  // without closing: the lock ends with the process
    }
    char answer = 0;
    ASSERT_EQ(::read(heldPipe[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'h');

    files.openFile(c.name, c.second, FileAccess::kNone, LockClause::kNone, 13);
    EXPECT_EQ(pendingCode(), codeOf(c.code));
    EXPECT_EQ(files.record(13) != nullptr, c.code == ErrorCode::kNone);
    if (regular) {
      EXPECT_EQ(readFile(c.name), held);
    }

    ASSERT_EQ(::write(goOn[1], "g", 1), 1);
    int status = 0;
    ::waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const int end : {heldPipe[0], heldPipe[1], goOn[0], goOn[1]}) ::close(end);
    host::resetRunStateForTests();
    files.closeFile(13, true);

    files.openFile(c.name, c.second, FileAccess::kNone, LockClause::kNone, 13);
    EXPECT_EQ(pendingCode(), 0u);
    if (regular) {
      EXPECT_EQ(readFile(c.name), c.second == kOut ? "" : held);
    }
    files.closeFile(13, true);
  }
}

// The file that standard output or error writes to holds the transcript or
// the error boxes: as an output it would be emptied, and the two would then
// write over each other. It is refused with 55 and left as it is, under any
// name. A device there (a terminal, /dev/null) is no such file.
TEST_F(FileTableTest, AnOutputThatIsStandardOutputOrErrorIsRefused) {
  const std::string name = dir.file("mix.wrl");
  ASSERT_EQ(::close(::open(name.c_str(), O_WRONLY | O_CREAT, 0644)), 0);
  ASSERT_EQ(::link(name.c_str(), dir.file("hard.wrl").c_str()), 0);
  struct Case {
    const char* what;
    int standard;
    std::string heldThere;
    std::string outputName;
    ErrorCode code;
  };
  const Case cases[] = {
      {"standard output", STDOUT_FILENO, name, name, ErrorCode::kFileAlreadyOpen},
      {"standard error", STDERR_FILENO, name, name, ErrorCode::kFileAlreadyOpen},
      {"another name of the file", STDOUT_FILENO, name, dir.file("hard.wrl"),
       ErrorCode::kFileAlreadyOpen},
      {"a device", STDOUT_FILENO, "/dev/null", "/dev/null", ErrorCode::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int status = inChild([&] {
      const int there = ::open(c.heldThere.c_str(), O_WRONLY | O_APPEND);
      if (there < 0 || ::dup2(there, c.standard) < 0 || ::write(c.standard, "transcript", 10) != 10)
        return 100;
      openOutput(c.outputName, 13);
      return static_cast<int>(pendingCode());
    });
    EXPECT_EQ(status, static_cast<int>(codeOf(c.code)));
    EXPECT_EQ(readFile(name), c.heldThere == name ? "transcript" : "");
    writeFile(name, "");
  }
}

TEST_F(FileTableTest, LongOutputArrivesWholeAndInOrder) {
  const std::string name = dir.file("out.txt");
  openOutput(name, 13);
  std::string expected;
  for (int i = 0; expected.size() < 300000; ++i) {
    const std::string text = std::to_string(i * 7919);
    files.printToFile(13, text, true, false, i % 9 == 0);
    expected += text + " " + (i % 9 == 0 ? "\r\n" : "");
  }
  const std::string large(200000, 'L');  // more than the buffer in one item
  print(13, large, true);
  expected += large + "\r\n";
  EXPECT_EQ(pendingCode(), 0u);
  EXPECT_EQ(files.record(13)->offset, static_cast<int64_t>(expected.size()));
  files.closeFile(13, true);
  EXPECT_TRUE(readFile(name) == expected);
}

// The first failure of a closing of all files is the one reported, so the
// order shows: a write-sealed memory file fails with 70, /dev/full with 75.
TEST_F(FileTableTest, ClosingAllGoesInIncreasingNumberOrder) {
  struct Case {
    int32_t fullNumber;
    int32_t sealedNumber;
    ErrorCode code;
  };
  const Case cases[] = {{5, 2, ErrorCode::kPermissionDenied},
                        {2, 5, ErrorCode::kPathFileAccessError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullNumber);
    host::resetRunStateForTests();
    const int memory = ::memfd_create("sealed", MFD_ALLOW_SEALING | MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    openOutput("/dev/full", c.fullNumber);
    openOutput("/proc/self/fd/" + std::to_string(memory), c.sealedNumber);
    print(c.fullNumber, "a");
    print(c.sealedNumber, "b");
    ASSERT_EQ(::fcntl(memory, F_ADD_SEALS, F_SEAL_WRITE), 0);
    ASSERT_EQ(pendingCode(), 0u);

    files.closeFile(0, false);
    EXPECT_EQ(pendingCode(), codeOf(c.code));
    EXPECT_EQ(files.record(c.fullNumber), nullptr);
    EXPECT_EQ(files.record(c.sealedNumber), nullptr);
    ::close(memory);
  }
}

// The system takes writes that start on its page boundaries in whole pages,
// at a fraction of the cost of writes astride them. So after the first
// statement's early hand-over, or a flush before a box, the next hand-over
// comes at the file's next 64 KiB boundary, and the ones after it every
// 64 KiB: the file on disk grows from boundary to boundary.
TEST_F(FileTableTest, HandOversFallOnTheFilesBlockBoundaries) {
  constexpr int64_t kBlock = host::FileTable::kBlockSize;
  const std::string name = dir.file("out.txt");
  auto onDisk = [&] { return static_cast<int64_t>(statusOf(name).st_size); };
  openOutput(name, 13);
  print(13, "#VRML V1.0 ascii", true);
  files.flushAll();  // the check after the first write statement
  ASSERT_EQ(onDisk(), 18);

  const std::string item(1000, 'v');
  std::vector<int64_t> sizes;  // on disk, each time it changed
  int64_t written = 18;
  for (int i = 0; written < 4 * kBlock; ++i) {
    print(13, item);
    written += 1000;
    if (i == 100) files.flushAll();  // as before a box: all of it goes
    if (sizes.empty() || sizes.back() != onDisk()) sizes.push_back(onDisk());
  }
  EXPECT_EQ(sizes, (std::vector<int64_t>{18, kBlock, 101 * 1000 + 18, 2 * kBlock, 3 * kBlock,
                                         4 * kBlock}));
  files.closeFile(13, true);
  EXPECT_EQ(onDisk(), written);
}

TEST_F(FileTableTest, FileLengthCountsBufferedOutput) {
  writeFile(dir.file("in.bin"), "ABCDEFG");
  openInput(dir.file("in.bin"), 12);
  openOutput(dir.file("out.txt"), 13);
  print(13, "abc", true);
  EXPECT_EQ(files.fileLength(12), 7);
  EXPECT_EQ(files.fileLength(13), 5);
  EXPECT_EQ(files.fileLength(14), -1);
  EXPECT_EQ(pendingCode(), 0u);
}

TEST_F(FileTableTest, ClosingFreesTheNumberAndClosingAgainDoesNothing) {
  const std::string name = dir.file("a.txt");
  openOutput(name, 3);
  print(3, "abc");
  files.closeFile(3, true);
  files.closeFile(3, true);
  files.closeFile(99, true);
  files.closeFile(-1, true);
  files.closeFile(0, false);
  files.closeFile(0, false);
  EXPECT_EQ(pendingCode(), 0u);
  EXPECT_EQ(readFile(name), "abc");

  openInput(name, 3);
  const host::OpenFileRecord* record = files.record(3);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->mode, FileMode::kBinary);
  EXPECT_EQ(record->offset, 0);
  EXPECT_EQ(record->column, 1);
  EXPECT_FALSE(record->endOfFile);
  EXPECT_EQ(read(3, 1), std::string("abc\0", 4));
  EXPECT_EQ(pendingCode(), 0u);
}

TEST(RoundToInt64, NearestWithTiesToEven) {
  constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
  const struct {
    double value;
    int64_t rounded;
  } cases[] = {
      {81.0, 81},
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4999999999999996, 2},
      {0.49999999999999994, 0},  // floor(x + 0.5) would give 1
      {4503599627370497.0, 4503599627370497},
      {-9223372036854775808.0, kLowest},
      {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
      {9223372036854775808.0, kLowest},              // out of range, as the processor gives
      {1e300, kLowest},
      {-1e300, kLowest},
      {std::nan(""), kLowest},
  };
  for (const auto& c : cases) EXPECT_EQ(host::roundToInt64(c.value), c.rounded) << c.value;
}

}  // namespace
