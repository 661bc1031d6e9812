// The file layer: numbered files opened for positioned binary reads or for
// sequential text output.
//
// Output is kept in a write buffer per file and handed to the system when
// the buffer fills (at each 64 KiB boundary of the file), at closeFile, and
// by flushAll() at every point where the program can wait or end, so the
// output holds every item written however the program ends. The first write
// statement of a new output raises the event flag, so that its bytes are
// handed over (and a failure reported) at that statement's end. Once a
// hand-over has failed, that file hands each item over at once, and each
// failing write statement raises its own code. Input may be served from a
// read-ahead block with the same results as one system read per value.
//
// Two kinds of lock meet in openFile, and they are not one thing. The open
// statement's lock clause (LockClause) is what the program asks of other
// openers; the converter always asks for none. Apart from it, the file layer
// itself takes a system lock (flock) on every regular file it opens, so that
// one run cannot empty a file that another run still reads or writes: a
// shared lock on an input, an exclusive one on an output.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "host/run_control.h"

namespace host {

enum class FileMode { kBinary, kOutput };
enum class FileAccess { kNone, kWrite };
// The open statement's lock clause: always "none". Not the system lock that
// the file layer takes on every regular file (see the top of this header).
enum class LockClause { kNone };

// The destination of a read: a caller's variable and its length.
struct ByteBlock {
  void* address = nullptr;
  int32_t byteCount = 0;  // a negative length counts as 0
};
inline ByteBlock describeBytes(void* address, int32_t byteCount) { return {address, byteCount}; }

struct OpenFileRecord {
  int32_t fileNumber = 0;
  FileMode mode = FileMode::kBinary;
  bool readable = false;
  bool writable = false;
  int64_t offset = 0;  // of the next transfer, from the start of the file
  bool endOfFile = false;
  int64_t column = 1;  // of the next byte written on the current text line
  int handle = -1;
};

class FileTable {
 public:
  // The write buffer of an output file and the read-ahead block of a binary
  // file: one block per record, allocated at its first open and kept while
  // the record is reused.
  static constexpr int64_t kBlockSize = 64 * 1024;

  constexpr FileTable() = default;
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // A binary open never creates the file: a missing file raises 53, a
  // missing folder 76. A regular input is locked shared and a regular output
  // exclusively (flock), the output before it is emptied; a file that
  // another process holds against this open raises 70 and is left as it is.
  // Where the file system takes no locks, the file opens without one. The
  // lock ends with the file's closing. An output that is a file open here,
  // or the file that standard output or error writes to, raises 55 and is
  // not emptied.
  void openFile(std::string_view name, FileMode mode, FileAccess access,
                LockClause lockClause, int32_t fileNumber);
  // Hot: twelve 4-byte reads per facet (guarded by the conversion
  // benchmark). A read of four bytes at a position that the read-ahead
  // block of the file read last holds is a copy here; any other read takes
  // the general way, which gives the same results.
  void getFromFile(int32_t fileNumber, int64_t position, ByteBlock target, bool positionGiven) {
    // Positions count from 1; compared before 1 is taken off, which could
    // overflow for the lowest position.
    if (fileNumber == window_.fileNumber && positionGiven && target.byteCount == 4 &&
        position > window_.start && position <= window_.lastStart + 1 && !errorPending()) {
      const int64_t start = position - 1;
      std::memcpy(target.address, window_.bytes + (start - window_.start), 4);
      window_.record->offset = start + 4;
      window_.record->endOfFile = false;
      return;
    }
    readAnyWay(fileNumber, position, target, positionGiven);
  }
  // Hot: one call per item of the output (guarded by the conversion
  // benchmark); appends to the write buffer, allocates nothing.
  void printToFile(int32_t fileNumber, std::string_view text, bool numberItem,
                   bool zoneItem, bool lineBreak);
  // Hot: one call per point line and per coordIndex value (guarded by the
  // conversion benchmark). Appends `bytes`, which hold only spaces and
  // printable ASCII, and with `lineBreak` CR LF, as the run of items they
  // are made of would: the column moves by their length, and a line break
  // returns it to 1. It does so only while no error is pending, `fileNumber`
  // is an open writable output file and the buffer has room for every byte,
  // so that no hand-over to the system, and so no error, can come in
  // between, and only while the file's bytes are buffered. Otherwise it
  // writes nothing and returns false, and the caller writes the items one by
  // one.
  bool appendIfRoom(int32_t fileNumber, std::string_view bytes, bool lineBreak) {
    const auto size = static_cast<int64_t>(bytes.size());
    const int64_t total = size + (lineBreak ? 2 : 0);
    // Filling the buffer to its last byte is still no hand-over: that waits
    // for the next byte.
    if (fileNumber != output_.fileNumber || output_.block == nullptr ||
        total > kBlockSize - *output_.filled || errorPending()) {
      return appendAnyWay(fileNumber, bytes, lineBreak);
    }
    char* const start = output_.block + *output_.filled;
    copyShort(start, bytes.data(), size);
    if (lineBreak) {
      start[size] = '\r';
      start[size + 1] = '\n';
      output_.record->column = 1;
    } else {
      output_.record->column += size;
    }
    *output_.filled += total;
    output_.record->offset += total;
    return true;
  }
  void closeFile(int32_t fileNumber, bool oneFile);

  // Hands every buffered byte to the system. A failed system write raises
  // its code (70 or 75) and drops the rest of that buffer.
  void flushAll();

  // The length in bytes of the open file `fileNumber`, or -1 when it is not
  // open; raises nothing.
  int64_t fileLength(int32_t fileNumber) const;

  // A new descriptor of the open readable binary file `fileNumber`, for
  // another thread's positioned reads (pread, which leaves the offset that
  // both descriptors share alone); the caller closes it. -1 when there is
  // no such file or no descriptor to be had; raises nothing.
  int duplicateForReading(int32_t fileNumber) const;

  // The record linked to `fileNumber`, or null when it is not open.
  const OpenFileRecord* record(int32_t fileNumber) const;

 private:
  struct Entry;
  Entry* entry(int32_t fileNumber) const;
  Entry* transferEntry(int32_t fileNumber, FileMode mode, bool OpenFileRecord::*access);
  void readAnyWay(int32_t fileNumber, int64_t position, ByteBlock target, bool positionGiven);
  bool appendAnyWay(int32_t fileNumber, std::string_view bytes, bool lineBreak);

  // Copies the few bytes of one statement as plain moves, without a library
  // call: 16 bytes at a time, the last ones overlapping.
  static void copyShort(char* dest, const char* source, int64_t count) {
    if (count >= 16) {
      for (int64_t i = 0; i + 16 < count; i += 16) std::memcpy(dest + i, source + i, 16);
      std::memcpy(dest + count - 16, source + count - 16, 16);
    } else if (count >= 8) {
      std::memcpy(dest, source, 8);
      std::memcpy(dest + count - 8, source + count - 8, 8);
    } else if (count >= 4) {
      std::memcpy(dest, source, 4);
      std::memcpy(dest + count - 4, source + count - 4, 4);
    } else {
      for (int64_t i = 0; i < count; ++i) dest[i] = source[i];
    }
  }

  std::vector<std::unique_ptr<Entry>> entries_;  // index: file number
  // The read-ahead block of the binary file read last, while it is open
  // and its block unchanged; file number 0 when there is none.
  struct ReadWindow {
    int32_t fileNumber = 0;
    const char* bytes = nullptr;
    int64_t start = 0;       // the file offset of bytes[0]
    int64_t lastStart = -1;  // the last offset of a 4-byte read it holds
    OpenFileRecord* record = nullptr;
  } window_;
  // The write buffer of the output file written last by appendIfRoom, while
  // it is open and buffered; no buffer when there is none.
  struct WriteWindow {
    int32_t fileNumber = 0;
    char* block = nullptr;
    int64_t* filled = nullptr;  // the end of the bytes in `block`
    OpenFileRecord* record = nullptr;
  } output_;
};

// The one file table of the process: constant-initialized, so it is there
// before any code runs, and reached without a guard.
extern constinit FileTable processFileTable;
inline FileTable& fileTable() { return processFileTable; }

// roundToInt64 for the values that are not whole numbers in range.
int64_t roundPartToInt64(double value);

// Rounds a double to the nearest int64, ties to even. Hot: positions and
// subscripts, three dozen per facet (guarded by the conversion benchmark).
inline int64_t roundToInt64(double value) {
  // They are whole numbers nearly always, and a whole number in range
  // rounds to itself.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (value >= -kLimit && value < kLimit) {
    const auto truncated = static_cast<int64_t>(value);
    if (static_cast<double>(truncated) == value) return truncated;
  }
  return roundPartToInt64(value);
}

}  // namespace host
