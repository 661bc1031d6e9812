// The file layer: numbered files opened for positioned binary reads or for
// sequential text output.
//
// Output is kept in a write buffer per file and handed to the system when
// the buffer fills, at closeFile, and by flushAll() at every point where the
// program can wait or end, so the output holds every item written however
// the program ends. Input may be served from a read-ahead block with the
// same results as one system read per value.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace host {

enum class FileMode { kBinary, kOutput };
enum class FileAccess { kNone, kWrite };
enum class FileLock { kNone };

// The destination of a read: a caller's variable and its length.
struct ByteBlock {
  void* address = nullptr;
  int32_t byteCount = 0;  // a negative length counts as 0
};
ByteBlock describeBytes(void* address, int32_t byteCount);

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
  FileTable();
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  void openFile(std::string_view name, FileMode mode, FileAccess access,
                FileLock lock, int32_t fileNumber);
  void getFromFile(int32_t fileNumber, int64_t position, ByteBlock target,
                   bool positionGiven);
  // Hot: one call per item of the output (guarded by the conversion
  // benchmark); appends to the write buffer, allocates nothing.
  void printToFile(int32_t fileNumber, std::string_view text, bool numberItem,
                   bool zoneItem, bool lineBreak);
  void closeFile(int32_t fileNumber, bool oneFile);

  // Hands every buffered byte to the system. A failed system write raises
  // its code (70 or 75) and drops the rest of that buffer.
  void flushAll();

  // The length in bytes of the open file `fileNumber`, or -1 when it is not
  // open; raises nothing.
  int64_t fileLength(int32_t fileNumber) const;

  // The record linked to `fileNumber`, or null when it is not open.
  const OpenFileRecord* record(int32_t fileNumber) const;

 private:
  struct Entry;
  Entry* entry(int32_t fileNumber) const;
  std::vector<std::unique_ptr<Entry>> entries_;  // index: file number
};

// The one file table of the process.
FileTable& fileTable();

// Rounds a double to the nearest int64, ties to even.
int64_t roundToInt64(double value);

}  // namespace host
